// Fonts, the video mode and the drawing of one glyph.
#pragma once
#include <cstdint>

extern int16_t gb_font_handle;
extern int16_t asc_font_handle;

int con_open(int16_t mode);
void con_close();
void con_draw_narrow_glyph(uint16_t code);
void con_draw_wide_glyph(uint16_t code);
