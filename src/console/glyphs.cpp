// Opening and closing the graphics console, and drawing one glyph from the
// font blocks in storage.
#include "console/glyphs.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "platform/vga.h"
#include "storage/storage_blocks.h"

int16_t gb_font_handle = -1;
int16_t asc_font_handle = -1;

namespace {

// Bytes of each font file as loaded. Storage blocks keep no size, and codes
// from lyric and catalogue files can name glyphs far past a short font, so
// every glyph read is held inside the file's bytes here.
uint32_t gb_font_length = 0;
uint32_t asc_font_length = 0;

// Tells the display which cells a glyph changed.
void mark_cells(int column, int row, int cells) {
    vga_mark_rect(column * CELL_WIDTH, row * CELL_HEIGHT, cells * CELL_WIDTH, CELL_HEIGHT);
}

int load_font(const char* name, int16_t* handle, uint32_t* length) {
    *length = 0;
    std::FILE* f = std::fopen(name, "rb");
    if (!f) return -1;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fclose(f);
    if (size < 0 || static_cast<unsigned long>(size) > UINT32_MAX) return -1;
    int16_t h = fstore_alloc(static_cast<uint32_t>(size));
    if (h == -1) return -1;
    *handle = h;
    if (fstore_load_file(name, h, 0, static_cast<uint32_t>(size)) == -1) return -1;
    *length = static_cast<uint32_t>(size);
    return 0;
}

// Reads one glyph; whatever lies outside the font or cannot be read stays
// 0, so such a glyph shows as a blank cell.
void read_glyph(int16_t handle, uint32_t font_length, uint32_t offset, uint8_t* buf,
                uint16_t size) {
    std::memset(buf, 0, size);
    if (offset >= font_length) return;
    uint32_t have = font_length - offset;
    uint16_t count = have < size ? static_cast<uint16_t>(have) : size;
    if (fstore_read(handle, buf, offset, count) != 0) std::memset(buf, 0, size);
}

}  // namespace

uint16_t con_gb_glyph_number(uint16_t code) {
    int16_t first = static_cast<int16_t>(code >> 8);
    int16_t second = static_cast<int16_t>(code & 0xFF);
    return static_cast<uint16_t>((first - GB_FIRST_BYTE) * GB_ROW_GLYPHS +
                                 (second - GB_FIRST_BYTE));
}

int con_open(int16_t mode) {
    // Both fonts go into storage before the screen changes, so every failure
    // leaves the text screen for the caller's message.
    if (load_font(GB_FONT_FILE, &gb_font_handle, &gb_font_length) != 0) return -1;
    if (load_font(ASC_FONT_FILE, &asc_font_handle, &asc_font_length) != 0) return -1;
    if (mode != 1) return -1;
    if (vga_set_mode(VGA_MODE_GRAPHICS) != 0) return -1;
    console_state.mode_index = 1;
    console_state.cursor_col = 0;
    console_state.cursor_row = 0;
    console_state.fg_colour = 15;
    console_state.bg_colour = 0;
    return 0;
}

void con_close() {
    vga_set_mode(VGA_MODE_TEXT);
    // Forgetting the handles makes a repeated shutdown free nothing twice.
    if (gb_font_handle != -1) fstore_free(gb_font_handle);
    if (asc_font_handle != -1) fstore_free(asc_font_handle);
    gb_font_handle = -1;
    asc_font_handle = -1;
    gb_font_length = 0;
    asc_font_length = 0;
}

void con_paint_cell_line(int column, int row, int line, uint8_t bits, int16_t fg, int16_t bg) {
    if (line < 0 || line >= CELL_HEIGHT || !con_cell_on_screen(column, row)) return;
    // The VGA takes colours from the low four bits (Set/Reset is 4 bits wide);
    // the frame must never hold an index outside the palette.
    uint8_t f = static_cast<uint8_t>(fg & 0x0F);
    uint8_t b = static_cast<uint8_t>(bg & 0x0F);
    uint8_t* px = vga_frame() + (row * CELL_HEIGHT + line) * VGA_WIDTH + column * CELL_WIDTH;
    for (int i = 0; i < CELL_WIDTH; ++i) px[i] = (bits & (0x80 >> i)) ? f : b;
}

void con_draw_narrow_glyph(uint16_t code) {
    uint8_t glyph[ASC_GLYPH_BYTES];
    read_glyph(asc_font_handle, asc_font_length, static_cast<uint32_t>(code) * ASC_GLYPH_BYTES,
               glyph, sizeof glyph);
    const ConsoleState& s = console_state;
    for (int line = 0; line < CELL_HEIGHT; ++line)
        con_paint_cell_line(s.cursor_col, s.cursor_row, line, glyph[line], s.fg_colour,
                            s.bg_colour);
    mark_cells(s.cursor_col, s.cursor_row, 1);
}

void con_draw_wide_glyph(uint16_t code) {
    uint8_t glyph[GB_GLYPH_BYTES];
    uint32_t offset = static_cast<uint32_t>(con_gb_glyph_number(code)) * GB_GLYPH_BYTES;
    read_glyph(gb_font_handle, gb_font_length, offset, glyph, sizeof glyph);
    const ConsoleState& s = console_state;
    // The right half goes only where the grid has a next column; a glyph that
    // starts in the last column shows its left half alone.
    bool right = s.cursor_col + 1 < con_mode().columns;
    for (int line = 0; line < CELL_HEIGHT; ++line) {
        con_paint_cell_line(s.cursor_col, s.cursor_row, line, glyph[2 * line], s.fg_colour,
                            s.bg_colour);
        if (right)
            con_paint_cell_line(s.cursor_col + 1, s.cursor_row, line, glyph[2 * line + 1],
                                s.fg_colour, s.bg_colour);
    }
    mark_cells(s.cursor_col, s.cursor_row, right ? 2 : 1);
}
