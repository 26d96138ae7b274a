// Pictures of palette indices as 4-bit palette PNGs in the standard VGA
// colours: the frame for both back-ends (screenshots, test pictures), and the
// program's icon for the icon maker.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/common/backend.h"
#include "platform/vga.h"

namespace {

// Everything libpng may jump out of; a function of its own, so no local of
// the caller lives across the jump.
[[gnu::noinline]] void write_image(png_structp png, png_infop info, const uint8_t* pixels,
                                   int width, int height, png_byte* row, size_t row_bytes) {
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
        palette[i].red = static_cast<png_byte>(VGA_PALETTE[i] >> 16);
        palette[i].green = static_cast<png_byte>(VGA_PALETTE[i] >> 8);
        palette[i].blue = static_cast<png_byte>(VGA_PALETTE[i]);
    }
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
        std::fill(row, row + row_bytes, 0);
        for (int x = 0; x < width; ++x)
            row[x / 2] |= static_cast<png_byte>((in[x] & 15) << (x % 2 ? 0 : 4));
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
}

// Writes the file; row is scratch space for one row. Apart from the caller,
// so nothing with a destructor lives where libpng may jump.
[[gnu::noinline]] int write_file(const char* path, bool exclusive, const uint8_t* pixels, int width,
                                 int height, png_byte* row, size_t row_bytes) {
    // "x" refuses an existing file, so two programs never write the same name.
    FILE* f = std::fopen(path, exclusive ? "wbx" : "wb");
    if (!f) return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::remove(path);
        return -1;
    }
    png_init_io(png, f);
    write_image(png, info, pixels, width, height, row, row_bytes);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) {
        std::remove(path);
        return -1;
    }
    return 0;
}

}  // namespace

int vga_write_png(const char* path, bool exclusive, const uint8_t* pixels, int width, int height) {
    if (width <= 0 || height <= 0) return -1;
    // Two pixels a byte, the left one high; an odd width leaves the last low
    // nibble 0.
    std::vector<png_byte> row(static_cast<size_t>(width + 1) / 2);
    return write_file(path, exclusive, pixels, width, height, row.data(), row.size());
}

int vga_frame_write_png(const char* path, bool exclusive) {
    return vga_write_png(path, exclusive, vga_frame(), VGA_WIDTH, VGA_HEIGHT);
}
