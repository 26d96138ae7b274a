// The display: mode 12h (640x480, 16 colours, as a window) and mode 03h (text,
// the window closed). The frame holds one palette index per pixel.
#pragma once
#include <cstdint>

constexpr int VGA_WIDTH = 640;
constexpr int VGA_HEIGHT = 480;
constexpr int VGA_MODE_GRAPHICS = 0x12;
constexpr int VGA_MODE_TEXT = 0x03;

// Sets the video mode. Graphics: opens the window with a black frame; text:
// closes it. Returns 0, or -1 when the graphics screen cannot be had.
int vga_set_mode(int mode);
int vga_get_mode();

// The 640x480 frame, row-major, one palette index 0..15 per byte.
uint8_t* vga_frame();
// Marks the whole frame as changed; it is presented at the next idle call.
void vga_mark_changed();
// Marks the pixels x..x+w-1 of rows y..y+h-1 (clipped to the frame) as
// changed: only what changed is converted and sent to the display.
void vga_mark_rect(int x, int y, int w, int h);

// The window's title ("Cantovo" until set); kept for a window opened later.
void vga_set_caption(const char* text);

// The standard VGA 16-colour palette as 0xRRGGBB.
extern const uint32_t VGA_PALETTE[16];
