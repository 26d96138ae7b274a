#include "support/png_read.h"

#include <png.h>

#include <cstdio>

#include "platform/vga.h"

bool png_read_rgb(const char* path, RgbImage* image) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    // Filled before setjmp, so a libpng error jumps over no destructor.
    std::vector<png_bytep> rows;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // An error in any later libpng call returns here with a nonzero value, so the cleanup below
    // serves those as well as a failed creation.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    // Must follow the transforms and precede the reading, so that libpng's row size matches the
    // three bytes a pixel set aside below.
    png_read_update_info(png, info);
    image->width = static_cast<int>(png_get_image_width(png, info));
    image->height = static_cast<int>(png_get_image_height(png, info));
    // Sized before the row pointers are taken; resizing it afterwards would leave them dangling.
    image->rgb.assign(static_cast<size_t>(image->width) * image->height * 3, 0);
    rows.resize(static_cast<size_t>(image->height));
    for (int y = 0; y < image->height; ++y)
        rows[y] = image->rgb.data() + static_cast<size_t>(y) * image->width * 3;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

bool png_read_screen(const char* path, int scale, int ox, int oy, std::vector<uint8_t>* frame) {
    RgbImage shot;
    if (!png_read_rgb(path, &shot)) return false;
    if (ox + VGA_WIDTH * scale > shot.width || oy + VGA_HEIGHT * scale > shot.height) return false;
    frame->assign(static_cast<size_t>(VGA_WIDTH) * VGA_HEIGHT, 0xFF);
    for (int y = 0; y < VGA_HEIGHT; ++y)
        for (int x = 0; x < VGA_WIDTH; ++x) {
            const uint32_t c = shot.pixel(ox + x * scale, oy + y * scale);
            for (int i = 0; i < 16; ++i)
                if (VGA_PALETTE[i] == c)
                    (*frame)[static_cast<size_t>(y) * VGA_WIDTH + x] = uint8_t(i);
        }
    return true;
}
