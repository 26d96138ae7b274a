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

// True when every pixel of the cell is colour.
bool cell_is_filled(const uint8_t* frame, int col, int row, int colour);

// A screenshot of the real program's window as the 640x480 frame of palette
// indices (0xFF for colours outside it): each screen pixel read at its
// scaled place, the screen's corner at (ox, oy). False when the file cannot
// be read or is too small.
bool cells_read_screen(const char* path, int scale, int ox, int oy, std::vector<uint8_t>* frame);
// The screen probes' first five arguments (shot.png scale x-offset y-offset
// font-folder) read into the frame and the fonts; false, with a line on
// standard error, when either cannot be.
bool cells_read_probe_args(char** argv, std::vector<uint8_t>* frame, FontBytes* fonts);

// True when the console string shows from cell (col, row) on in fg on bg
// (GB2312 pairs two cells each); on a mismatch, why says where.
bool cells_show_text(const uint8_t* frame, const FontBytes& fonts, int col, int row, const std::string& text,
                     int fg, int bg, std::string* why = nullptr);
