// The mouse driver (interrupt 33h), functions 0 to 3. Positions are pixels of
// the 640x480 screen whatever the window's size.
#pragma once
#include <cstdint>

// Function 0: reset; 0xFFFF when a mouse is present, 0 when none. Leaves the
// pointer hidden (show count -1).
uint16_t mouse_reset();
// Functions 1 and 2: the pointer is visible while the count is 0.
void mouse_show();
void mouse_hide();
int mouse_show_count();
// Function 3: position and buttons (bit 0 left, bit 1 right, bit 2 middle).
void mouse_get_state(int16_t* x, int16_t* y, uint16_t* buttons);
