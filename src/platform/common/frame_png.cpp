// The frame as a 4-bit palette PNG in the standard VGA colours, for both
// back-ends (screenshots, test pictures).
#include <png.h>

#include <cstdio>

#include "platform/common/backend.h"
#include "platform/vga.h"

int vga_frame_write_png(const char* path, bool exclusive) {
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
    png_set_IHDR(png, info, VGA_WIDTH, VGA_HEIGHT, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
        palette[i].red = static_cast<png_byte>(VGA_PALETTE[i] >> 16);
        palette[i].green = static_cast<png_byte>(VGA_PALETTE[i] >> 8);
        palette[i].blue = static_cast<png_byte>(VGA_PALETTE[i]);
    }
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    const uint8_t* frame = vga_frame();
    png_byte row[VGA_WIDTH / 2];
    for (int y = 0; y < VGA_HEIGHT; ++y) {
        const uint8_t* in = frame + y * VGA_WIDTH;
        for (int x = 0; x < VGA_WIDTH / 2; ++x)
            row[x] = static_cast<png_byte>((in[2 * x] & 15) << 4 | (in[2 * x + 1] & 15));
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) {
        std::remove(path);
        return -1;
    }
    return 0;
}
