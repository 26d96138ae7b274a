// The frame both back-ends draw into, and the standard VGA palette.
#include <atomic>
#include <cstring>

#include "platform/common/backend.h"
#include "platform/vga.h"

const uint32_t VGA_PALETTE[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {
uint8_t frame[VGA_WIDTH * VGA_HEIGHT];
bool changed = false;
}  // namespace

uint8_t* vga_frame() { return frame; }
void vga_mark_changed() { changed = true; }

void vga_frame_clear() {
    std::memset(frame, 0, sizeof frame);
    changed = true;
}

bool vga_frame_take_changed() {
    bool was = changed;
    changed = false;
    return was;
}
