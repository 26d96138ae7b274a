// Scaling the frame onto the window surface: which output pixels a changed
// screen rectangle covers, and that exactly those are written, each with the
// colour of the screen pixel the mouse mapping puts under it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/sdl/sdl_machine.h"
#include "platform/vga.h"

namespace {

constexpr uint32_t GUARD = 0xDEADBEEFu;

// A colour per palette index that tells them apart in any pixel size.
void test_colours(uint32_t colours[16]) {
    for (int i = 0; i < 16; ++i) colours[i] = 0x01010101u * static_cast<uint32_t>(i + 1);
}

void fill_test_frame() {
    uint8_t* frame = vga_frame();
    for (int y = 0; y < VGA_HEIGHT; ++y)
        for (int x = 0; x < VGA_WIDTH; ++x)
            frame[y * VGA_WIDTH + x] = static_cast<uint8_t>((x * 7 + y * 3) % 16);
}

struct Output {
    int w, h;
    std::vector<uint32_t> pixels;
};

TEST(SdlFrameScale, ChangedRectanglesCoverTheirOutputPixels) {
    struct {
        const char* what;
        int out_w, out_h;
        int x, y, w, h;    // screen rectangle
        ScreenRect want;  // relative to the frame's place
    } cases[] = {
        {"1x, one cell", 640, 480, 8, 16, 8, 16, {8, 16, 8, 16}},
        {"2x, one cell", 1280, 960, 8, 16, 8, 16, {16, 32, 16, 32}},
        {"2x letterboxed, one cell", 1500, 1000, 8, 16, 8, 16, {16, 32, 16, 32}},
        {"3x, last pixel", 1920, 1440, 639, 479, 1, 1, {1917, 1437, 3, 3}},
        {"squeezed to half, one cell", 320, 240, 8, 16, 8, 16, {4, 8, 4, 8}},
        {"squeezed to half, a pixel no output pixel shows", 320, 240, 8, 16, 1, 1, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        FrameScaler s;
        sdl_scaler_setup(&s, sdl_frame_rect(c.out_w, c.out_h));
        ScreenRect r = sdl_scaled_rect(s, c.x, c.y, c.w, c.h);
        EXPECT_EQ(r.x, c.want.x) << c.what;
        EXPECT_EQ(r.y, c.want.y) << c.what;
        EXPECT_EQ(r.w, c.want.w) << c.what;
        EXPECT_EQ(r.h, c.want.h) << c.what;
    }
}

// Writes one changed rectangle into a guarded output and checks every pixel:
// inside it the colour of the screen pixel the mouse would find there,
// everywhere else untouched.
void check_partial_write(int out_w, int out_h, int x, int y, int w, int h) {
    fill_test_frame();
    uint32_t colours[16];
    test_colours(colours);
    FrameScaler s;
    sdl_scaler_setup(&s, sdl_frame_rect(out_w, out_h));
    std::vector<uint32_t> px(static_cast<size_t>(out_w) * out_h, GUARD);
    ScreenRect r = sdl_scaled_rect(s, x, y, w, h);
    ASSERT_TRUE(sdl_scale_pixels(s, vga_frame(), colours, 4, reinterpret_cast<uint8_t*>(px.data()),
                                 out_w * 4, r));
    const uint8_t* frame = vga_frame();
    int bad = 0;
    for (int oy = 0; oy < out_h; ++oy) {
        for (int ox = 0; ox < out_w; ++ox) {
            int rx = ox - s.dst.x, ry = oy - s.dst.y;
            bool inside = rx >= r.x && rx < r.x + r.w && ry >= r.y && ry < r.y + r.h;
            uint32_t want = GUARD;
            if (inside) {
                int16_t sx = 0, sy = 0;
                sdl_map_to_screen(ox, oy, out_w, out_h, out_w, out_h, &sx, &sy);
                EXPECT_TRUE(sx >= x && sx < x + w && sy >= y && sy < y + h)
                    << "output " << ox << "," << oy << " shows " << sx << "," << sy;
                want = colours[frame[sy * VGA_WIDTH + sx]];
            }
            if (px[static_cast<size_t>(oy) * out_w + ox] != want && ++bad <= 5)
                ADD_FAILURE() << out_w << "x" << out_h << ": output pixel " << ox << "," << oy
                              << (inside ? " inside" : " outside") << " the change";
        }
    }
    EXPECT_EQ(bad, 0);
}

TEST(SdlFrameScale, OnlyTheChangedPixelsAreWrittenAtAnySize) {
    check_partial_write(1280, 960, 16, 32, 24, 16);   // 2x, three cells
    check_partial_write(1500, 1000, 0, 0, 640, 480);  // 2x letterboxed, everything
    check_partial_write(640, 480, 633, 470, 7, 10);   // 1x, bottom right corner
    check_partial_write(500, 400, 100, 100, 37, 21);  // squeezed, odd rectangle
}

TEST(SdlFrameScale, TwoBytePixelsAndOtherSizes) {
    fill_test_frame();
    uint32_t colours[16];
    test_colours(colours);
    FrameScaler s;
    sdl_scaler_setup(&s, sdl_frame_rect(1280, 960));
    std::vector<uint16_t> px(1280 * 960, 0xBEEF);
    ScreenRect r = sdl_scaled_rect(s, 10, 20, 3, 2);
    ASSERT_TRUE(sdl_scale_pixels(s, vga_frame(), colours, 2, reinterpret_cast<uint8_t*>(px.data()),
                                 1280 * 2, r));
    EXPECT_EQ(px[40 * 1280 + 20], static_cast<uint16_t>(colours[vga_frame()[20 * VGA_WIDTH + 10]]));
    EXPECT_EQ(px[43 * 1280 + 25], static_cast<uint16_t>(colours[vga_frame()[21 * VGA_WIDTH + 12]]));
    EXPECT_EQ(px[44 * 1280 + 20], 0xBEEF) << "the row below the change";
    EXPECT_EQ(px[40 * 1280 + 26], 0xBEEF) << "the column right of the change";

    std::vector<uint8_t> three(1280 * 960 * 3, 0x5A);
    EXPECT_FALSE(sdl_scale_pixels(s, vga_frame(), colours, 3, three.data(), 1280 * 3, r));
    EXPECT_EQ(three[(40 * 1280 + 20) * 3], 0x5A) << "nothing written for 3-byte pixels";
}

}  // namespace
