// Fonts, the video mode and the drawing of one glyph.
#pragma once
#include <cstdint>

extern int16_t gb_font_handle;
extern int16_t asc_font_handle;

constexpr const char* GB_FONT_FILE = "GBC16x16.FNT";
constexpr const char* ASC_FONT_FILE = "ASC8x16.FNT";
constexpr int ASC_GLYPH_BYTES = 16;
constexpr int GB_GLYPH_BYTES = 32;
constexpr int GB_ROW_GLYPHS = 94;
constexpr uint8_t GB_FIRST_BYTE = 0xA1;

int con_open(int16_t mode);
void con_close();
void con_draw_narrow_glyph(uint16_t code);
void con_draw_wide_glyph(uint16_t code);

// Glyph number of a two-byte code in the 16x16 font: worked out in signed
// 16 bits and taken as unsigned, so pairs below 0xA1 0xA1 land far past the
// end of any font file.
uint16_t con_gb_glyph_number(uint16_t code);

// Paints one 8-pixel line of a cell: bit 7 leftmost, 1 in fg, 0 in bg.
// Lines or cells off the screen are dropped.
void con_paint_cell_line(int column, int row, int line, uint8_t bits, int16_t fg, int16_t bg);
