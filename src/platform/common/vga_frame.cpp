// The frame both back-ends draw into, the standard VGA palette, and what
// changed in the frame since it was last shown: a span of columns per pixel
// row, so that a present converts and sends only what the drawing touched.
#include <algorithm>
#include <cstring>

#include "platform/common/backend.h"
#include "platform/vga.h"

const uint32_t VGA_PALETTE[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {

uint8_t frame[VGA_WIDTH * VGA_HEIGHT];

// Changed columns first..last of each row; first > last when none changed.
struct RowSpan {
    int16_t first = VGA_WIDTH;
    int16_t last = -1;
};
RowSpan spans[VGA_HEIGHT];
bool changed = false;

void clear_spans() {
    for (RowSpan& s : spans) s = RowSpan{};
    changed = false;
}

}  // namespace

uint8_t* vga_frame() { return frame; }

void vga_mark_rect(int x, int y, int w, int h) {
    int x0 = std::max(x, 0), x1 = std::min(x + w, VGA_WIDTH) - 1;
    int y0 = std::max(y, 0), y1 = std::min(y + h, VGA_HEIGHT) - 1;
    if (x0 > x1 || y0 > y1) return;
    for (int row = y0; row <= y1; ++row) {
        RowSpan& s = spans[row];
        s.first = static_cast<int16_t>(std::min<int>(s.first, x0));
        s.last = static_cast<int16_t>(std::max<int>(s.last, x1));
    }
    changed = true;
}

void vga_mark_changed() { vga_mark_rect(0, 0, VGA_WIDTH, VGA_HEIGHT); }

void vga_frame_clear() {
    std::memset(frame, 0, sizeof frame);
    vga_mark_changed();
}

bool vga_frame_has_changes() { return changed; }

bool vga_frame_take_changed() {
    bool was = changed;
    clear_spans();
    return was;
}

int vga_frame_take_changed_rects(VgaRect* out, int max) {
    if (!changed || max <= 0) return 0;
    int count = 0;
    for (int row = 0; row < VGA_HEIGHT;) {
        RowSpan s = spans[row];
        if (s.first > s.last) {
            ++row;
            continue;
        }
        // Rows below with the same span join the rectangle: a line of text
        // or a scrolled window comes out as one.
        int end = row + 1;
        while (end < VGA_HEIGHT && spans[end].first == s.first && spans[end].last == s.last) ++end;
        VgaRect r{s.first, row, s.last - s.first + 1, end - row};
        if (count < max) {
            out[count++] = r;
        } else {
            // More pieces than the caller takes: the last one grows to hold the rest.
            VgaRect& last = out[max - 1];
            int x0 = std::min(last.x, r.x), y0 = std::min(last.y, r.y);
            int x1 = std::max(last.x + last.w, r.x + r.w), y1 = std::max(last.y + last.h, r.y + r.h);
            last = VgaRect{x0, y0, x1 - x0, y1 - y0};
        }
        row = end;
    }
    clear_spans();
    return count;
}
