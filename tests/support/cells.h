// Checks what a character cell of a 640x480 frame shows, against the bytes of
// the font files themselves.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct FontBytes {
    std::vector<uint8_t> asc;  // ASC8x16.FNT
    std::vector<uint8_t> gb;   // GBC16x16.FNT
};

// Reads ASC8x16.FNT and GBC16x16.FNT from a folder (empty vectors if missing).
FontBytes load_fonts(const std::string& dir);
// The generated fonts of the build.
const FontBytes& build_fonts();

// True when cell (col, row) shows the glyph of code (below 256: 8x16 glyph;
// from 256: GB2312 pair, two cells, only the left one in the last column) with
// every 1 bit in fg and every 0 bit in bg. On a mismatch, why says where.
bool cell_shows(const uint8_t* frame, const FontBytes& fonts, int col, int row, uint16_t code,
                int fg, int bg, std::string* why = nullptr);

// True when a console string shows from (col, row) in fg on bg, a GB2312
// pair (a byte from 0xA0 and the next) over two cells; *end_col gets the
// cell after it. On a mismatch, why says where.
bool cells_show_text(const uint8_t* frame, const FontBytes& fonts, int col, int row,
                     const std::string& text, int fg, int bg, int* end_col,
                     std::string* why = nullptr);

// What an end-to-end probe is given first, argv[1..5]: a screenshot of the
// window, the screen's scale and x and y offset in it, and the font folder.
// False, with a line on standard error, when the shot cannot be read so.
bool cells_read_probe_shot(char** argv, std::vector<uint8_t>* frame, FontBytes* fonts);

// True when every pixel of the cell is colour.
bool cell_is_filled(const uint8_t* frame, int col, int row, int colour);
