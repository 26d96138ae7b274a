// The thin wrapper over the mouse driver that every part of the program
// uses: reset, show, hide, and the position and left button read into
// PointerState. The driver counts hides and shows; callers pair them, and
// draw on the screen with the pointer hidden.
#pragma once
#include <cstdint>

struct PointerState {
    int16_t x = 0;
    int16_t y = 0;
    uint16_t left_down = 0;
};
extern PointerState pointer_state;

int ptr_reset();  // 0 with a mouse driver, -1 without
void ptr_show();
void ptr_hide();
void ptr_poll();
