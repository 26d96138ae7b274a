// Placeholder until glyph drawing lands.
#include "console/glyphs.h"
#include "platform/vga.h"

int16_t gb_font_handle = -1;
int16_t asc_font_handle = -1;
int con_open(int16_t mode) { return mode == 1 ? vga_set_mode(VGA_MODE_GRAPHICS) : -1; }
void con_close() { vga_set_mode(VGA_MODE_TEXT); }
void con_draw_narrow_glyph(uint16_t) {}
void con_draw_wide_glyph(uint16_t) {}
