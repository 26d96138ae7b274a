#include "support/cells.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/png_read.h"
#include "support/test_machine.h"

namespace {

constexpr int COLUMNS = 80;
constexpr int ROWS = 30;
constexpr int WIDTH = COLUMNS * 8;

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::string cell_name(int col, int row) {
    return "cell (" + std::to_string(col) + ", " + std::to_string(row) + ")";
}

// The cell as text, one character per pixel: its palette index in hex.
std::string picture(const uint8_t* frame, int col, int row) {
    std::string out;
    for (int line = 0; line < 16; ++line) {
        out += "    ";
        for (int i = 0; i < 8; ++i)
            out += "0123456789abcdef"[frame[(row * 16 + line) * WIDTH + col * 8 + i] & 15];
        out += '\n';
    }
    return out;
}

// Uses the same layout as picture(), so the two drawings in a message line up.
std::string expected_picture(const uint8_t* lines, int stride, int fg, int bg) {
    std::string out;
    for (int line = 0; line < 16; ++line) {
        out += "    ";
        for (int i = 0; i < 8; ++i)
            out += "0123456789abcdef"[((lines[line * stride] & (0x80 >> i)) ? fg : bg) & 15];
        out += '\n';
    }
    return out;
}

// Checks one 8x16 cell against 16 glyph bytes spaced stride apart.
bool cell_matches(const uint8_t* frame, int col, int row, const uint8_t* lines, int stride, int fg,
                  int bg, std::string* why) {
    for (int line = 0; line < 16; ++line)
        for (int i = 0; i < 8; ++i) {
            // Bit 7 is the leftmost pixel: pixel 2 is tested with 0x20.
            int want = (lines[line * stride] & (0x80 >> i)) ? fg : bg;
            int got = frame[(row * 16 + line) * WIDTH + col * 8 + i];
            // The whole byte is compared, while the drawings show its low four bits: colour 23
            // differs from 7 here though both are drawn as 7.
            if (got != want) {
                if (why) {
                    std::ostringstream os;
                    os << cell_name(col, row) << ", pixel line " << line << ", pixel " << i
                       << ": colour " << got << ", expected " << want << " ("
                       << ((want == fg) ? "glyph bit set, fg" : "glyph bit clear, bg")
                       << ")\n  expected:\n"
                       << expected_picture(lines, stride, fg, bg) << "  on screen:\n"
                       << picture(frame, col, row);
                    *why = os.str();
                }
                return false;
            }
        }
    return true;
}

}  // namespace

FontBytes load_fonts(const std::string& dir) {
    return {read_bytes(dir + "/ASC8x16.FNT"), read_bytes(dir + "/GBC16x16.FNT")};
}

const FontBytes& build_fonts() {
    // Read on the first call and kept, so later calls cost no file access.
    static const FontBytes fonts = load_fonts(build_path("fonts"));
    return fonts;
}

bool cell_shows(const uint8_t* frame, const FontBytes& fonts, int col, int row, uint16_t code,
                int fg, int bg, std::string* why) {
    std::string scratch;
    // The two-cell messages below put text in front of *why, so it must point at a string even
    // when the caller wants none.
    if (!why) why = &scratch;
    if (col < 0 || col >= COLUMNS || row < 0 || row >= ROWS) {
        *why = cell_name(col, row) + " is not on the 80x30 grid";
        return false;
    }
    if (code < 256) {
        size_t offset = static_cast<size_t>(code) * 16;
        if (fonts.asc.size() < offset + 16) {
            *why = "the 8x16 font (" + std::to_string(fonts.asc.size()) + " bytes) has no glyph " +
                   std::to_string(code);
            return false;
        }
        return cell_matches(frame, col, row, &fonts.asc[offset], 1, fg, bg, why);
    }
    // The console's glyph number rule: signed 16-bit, taken as unsigned.
    int first = code >> 8;
    int second = code & 0xFF;
    // Rows of 94 glyphs start at 0xA1: the pair 0xB0A1 gives 15 * 94 + 0 = 1410, at byte 45120.
    // The pair 0xA1A0 gives -1, which becomes 65535 and fails the size check on a font of 94 * 94
    // glyphs.
    auto glyph = static_cast<uint16_t>((first - 0xA1) * 94 + (second - 0xA1));
    size_t offset = static_cast<size_t>(glyph) * 32;
    if (fonts.gb.size() < offset + 32) {
        std::ostringstream os;
        os << "the 16x16 font (" << fonts.gb.size() << " bytes) has no glyph " << glyph
           << " for the pair 0x" << std::hex << first << " 0x" << second;
        *why = os.str();
        return false;
    }
    // Each glyph line is a left byte and a right byte, so the halves start one byte apart and both
    // step by 2.
    const uint8_t* g = &fonts.gb[offset];
    if (!cell_matches(frame, col, row, g, 2, fg, bg, why)) {
        *why = "left half of a two-cell character: " + *why;
        return false;
    }
    if (col + 1 < COLUMNS && !cell_matches(frame, col + 1, row, g + 1, 2, fg, bg, why)) {
        *why = "right half of a two-cell character: " + *why;
        return false;
    }
    return true;
}

bool cell_is_filled(const uint8_t* frame, int col, int row, int colour) {
    // A cell off the grid counts as not filled, with no reading outside the frame.
    if (col < 0 || col >= COLUMNS || row < 0 || row >= ROWS) return false;
    for (int line = 0; line < 16; ++line)
        for (int i = 0; i < 8; ++i)
            if (frame[(row * 16 + line) * WIDTH + col * 8 + i] != colour) return false;
    return true;
}

bool cells_show_text(const uint8_t* frame, const FontBytes& fonts, int col, int row,
                     const std::string& text, int fg, int bg, int* end_col, std::string* why) {
    for (size_t i = 0; i < text.size();) {
        const uint8_t b = static_cast<uint8_t>(text[i]);
        bool pair = b >= 0xA0 && i + 1 < text.size();
        uint16_t code =
            pair ? static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(text[i + 1])) : b;
        if (!cell_shows(frame, fonts, col, row, code, fg, bg, why)) return false;
        i += pair ? 2 : 1;
        col += pair ? 2 : 1;
    }
    *end_col = col;
    return true;
}

bool cells_read_probe_shot(char** argv, std::vector<uint8_t>* frame, FontBytes* fonts) {
    if (!png_read_screen(argv[1], std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                         frame)) {
        std::fprintf(stderr, "cannot read %s at that scale\n", argv[1]);
        return false;
    }
    *fonts = load_fonts(argv[5]);
    return true;
}
