// Scaling the 640x480 index frame onto an output of any size: each output
// pixel shows the screen pixel under its centre (the mapping the mouse uses
// too), so whole factors repeat every pixel exactly and a squeezed frame
// drops rows and columns evenly. Only the output pixels of a changed screen
// rectangle are written.
#include <algorithm>
#include <cstring>

#include "platform/sdl/sdl_machine.h"
#include "platform/vga.h"

namespace {

// The screen coordinate under the centre of output pixel d of n.
uint16_t source_of(int d, int n, int screen) {
    return static_cast<uint16_t>((2 * static_cast<int64_t>(d) + 1) * screen / (2 * n));
}

void build_map(std::vector<uint16_t>* map, int n, int screen) {
    map->resize(static_cast<size_t>(std::max(n, 0)));
    for (int d = 0; d < n; ++d) (*map)[static_cast<size_t>(d)] = source_of(d, n, screen);
}

// Output pixels [first, last] whose source lies in [from, to]; empty when
// first > last.
void output_span(const std::vector<uint16_t>& map, int from, int to, int* first, int* last) {
    auto lo = std::lower_bound(map.begin(), map.end(), from);
    auto hi = std::upper_bound(map.begin(), map.end(), to);
    *first = static_cast<int>(lo - map.begin());
    *last = static_cast<int>(hi - map.begin()) - 1;
}

template <typename Pixel>
void write_rows(const FrameScaler& s, const uint8_t* frame, const uint32_t colours[16],
                uint8_t* pixels, int pitch, const ScreenRect& out) {
    int previous_source = -1;
    const uint8_t* previous_row = nullptr;
    size_t bytes = static_cast<size_t>(out.w) * sizeof(Pixel);
    for (int y = out.y; y < out.y + out.h; ++y) {
        uint8_t* row = pixels + static_cast<size_t>(s.dst.y + y) * pitch +
                       static_cast<size_t>(s.dst.x + out.x) * sizeof(Pixel);
        int source = s.source_y[static_cast<size_t>(y)];
        if (source == previous_source) {
            // The same screen row again (scaled up): copy what was just made.
            std::memcpy(row, previous_row, bytes);
            continue;
        }
        const uint8_t* in = frame + static_cast<size_t>(source) * VGA_WIDTH;
        Pixel* px = reinterpret_cast<Pixel*>(row);
        const uint16_t* map = s.source_x.data() + out.x;
        for (int x = 0; x < out.w; ++x) px[x] = static_cast<Pixel>(colours[in[map[x]] & 15]);
        previous_source = source;
        previous_row = row;
    }
}

}  // namespace

void sdl_scaler_setup(FrameScaler* s, ScreenRect dst) {
    s->dst = dst;
    build_map(&s->source_x, dst.w, VGA_WIDTH);
    build_map(&s->source_y, dst.h, VGA_HEIGHT);
}

ScreenRect sdl_scaled_rect(const FrameScaler& s, int x, int y, int w, int h) {
    int x0, x1, y0, y1;
    output_span(s.source_x, x, x + w - 1, &x0, &x1);
    output_span(s.source_y, y, y + h - 1, &y0, &y1);
    if (x0 > x1 || y0 > y1) return ScreenRect{0, 0, 0, 0};
    return ScreenRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

bool sdl_scale_pixels(const FrameScaler& s, const uint8_t* frame, const uint32_t colours[16],
                      int bytes_per_pixel, uint8_t* pixels, int pitch, const ScreenRect& out) {
    if (out.w <= 0 || out.h <= 0) return true;
    switch (bytes_per_pixel) {
        case 4:
            write_rows<uint32_t>(s, frame, colours, pixels, pitch, out);
            return true;
        case 2:
            write_rows<uint16_t>(s, frame, colours, pixels, pitch, out);
            return true;
        default:
            return false;
    }
}
