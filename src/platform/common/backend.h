// What each back-end supplies to the device models both share.
#pragma once
#include <cstdint>

// The mouse driver's show count crossed between hidden and visible.
void backend_pointer_visible(bool visible);
// Whether a pointing device is there at all (function 0's answer).
bool backend_mouse_present();
// Frame state shared by the back-ends' vga_set_mode.
void vga_frame_clear();
// Whether anything was drawn since the last take.
bool vga_frame_has_changes();
// The same, and forgets it.
bool vga_frame_take_changed();
// A pixel rectangle of the frame.
struct VgaRect {
    int x, y, w, h;
};
// What was drawn since the last take, as at most max rectangles (the last
// one grown to cover whatever did not fit); forgets it. 0 when nothing.
int vga_frame_take_changed_rects(VgaRect* out, int max);
// Writes the frame as a palette PNG; 0 on success. With exclusive, an
// existing file is refused (errno EEXIST) rather than replaced.
int vga_frame_write_png(const char* path, bool exclusive);
// The same for any width x height picture of palette indices (row-major, one
// a byte); also used by the icon maker.
int vga_write_png(const char* path, bool exclusive, const uint8_t* pixels, int width, int height);
