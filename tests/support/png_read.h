// Reads a PNG of any colour type as 8-bit RGB, for tests that look at
// screenshots and pictures the program or its tools wrote.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // row-major, three bytes a pixel

    uint32_t pixel(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

// False when the file cannot be read as a PNG.
bool png_read_rgb(const char* path, RgbImage* image);
// A screenshot of the program's window as the 640x480 screen's palette
// indices (0xFF for a colour outside the palette), each screen pixel the
// first of its scale x scale block from (ox, oy). False when the file
// cannot be read or is too small for that.
bool png_read_screen(const char* path, int scale, int ox, int oy, std::vector<uint8_t>* frame);
