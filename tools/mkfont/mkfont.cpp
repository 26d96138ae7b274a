// cantovo-mkfont: makes the player's two font files, ASC8x16.FNT (8x16 glyphs
// in code page 437 order) and GBC16x16.FNT (16x16 glyphs in GB2312 order),
// from a bitmap font in the .hex format of GNU Unifont.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The glyph counts and file sizes quoted here follow from the constants below (256 * 16 = 4096, 94
// * 94 * 32 = 282752) and have to change with them.
constexpr const char* USAGE =
    "Usage: cantovo-mkfont HEXFONT OUTDIR\n"
    "\n"
    "Makes the font files the Cantovo karaoke player reads, from any bitmap font\n"
    "in the .hex format of GNU Unifont (lines CODEPOINT:BITMAP, the bitmap 32 hex\n"
    "digits for an 8x16 glyph or 64 for a 16x16 glyph), for instance\n"
    "/usr/share/unifont/unifont.hex. Two files are written into OUTDIR:\n"
    "\n"
    "  ASC8x16.FNT   256 glyphs of 8x16 pixels in code page 437 order, with its\n"
    "                graphic glyphs for codes 1..31 and 127 (4096 bytes)\n"
    "  GBC16x16.FNT  94 x 94 glyphs of 16x16 pixels in GB2312 order, mapped to\n"
    "                Unicode with iconv (282752 bytes); codes GB2312 leaves\n"
    "                unassigned are blank, narrow glyphs are centred\n"
    "\n"
    "Characters the font lacks are left blank. Copy both files into the folder\n"
    "the player runs in.\n";

constexpr int ASC_GLYPHS = 256;
constexpr int ASC_GLYPH_BYTES = 16;
constexpr int GB_ROWS = 94;
constexpr int GB_GLYPH_BYTES = 32;
// Both bytes of a GB2312 pair start here, so 94 values run from 0xA1 to 0xFE and still fit in a
// byte.
constexpr uint8_t GB_FIRST = 0xA1;
constexpr uint32_t MAX_CODE_POINT = 0x10FFFF;

// Code page 437 in Unicode, with the glyphs it shows for the control codes
// 1..31 and 127 (0 is blank).
constexpr uint16_t CP437[ASC_GLYPHS] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0x00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 0x08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 0x10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 0x18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 0x20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 0x28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 0x30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 0x38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 0x40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 0x48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 0x50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 0x58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 0x60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 0x68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 0x70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 0x78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
};

// wide decides how bytes is indexed: line n is bytes[n] in a narrow glyph, but bytes[2n] and
// bytes[2n + 1] in a wide one. A narrow glyph leaves the last 16 bytes zero.
struct HexGlyph {
    bool wide = false;
    uint8_t bytes[32] = {};  // 16 lines of 1 byte (narrow) or 2 bytes (wide)
};

using HexFont = std::unordered_map<uint32_t, HexGlyph>;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One line "CODEPOINT:BITMAP"; false when it is not one.
bool parse_line(const std::string& line, uint32_t* code, HexGlyph* glyph, std::string* why) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) {
        *why = "no ':' between code point and bitmap";
        return false;
    }
    // Six digits at most also keep the sum below within 24 bits, so it cannot overflow before the
    // range check.
    if (colon == 0 || colon > 6) {
        *why = "the code point must have 1 to 6 hex digits";
        return false;
    }
    uint32_t cp = 0;
    for (size_t i = 0; i < colon; ++i) {
        int d = hex_digit(line[i]);
        if (d < 0) {
            *why = "the code point is not a hex number";
            return false;
        }
        cp = cp * 16 + static_cast<uint32_t>(d);
    }
    if (cp > MAX_CODE_POINT) {
        *why = "the code point lies beyond U+10FFFF";
        return false;
    }
    // Everything after the colon counts, so trailing blanks make the line invalid. Both accepted
    // lengths are even, which lets the loop below take digits in pairs without running past the
    // end.
    size_t digits = line.size() - colon - 1;
    if (digits != 32 && digits != 64) {
        *why =
            "the bitmap has " + std::to_string(digits) + " hex digits, not 32 (8x16) or 64 (16x16)";
        return false;
    }
    // Filled locally and copied out only at the end, so a bad line leaves the caller's code and
    // glyph unchanged.
    HexGlyph g;
    g.wide = digits == 64;
    for (size_t i = 0; i < digits; i += 2) {
        int hi = hex_digit(line[colon + 1 + i]);
        int lo = hex_digit(line[colon + 2 + i]);
        if (hi < 0 || lo < 0) {
            *why = "the bitmap holds a character that is not a hex digit";
            return false;
        }
        g.bytes[i / 2] = static_cast<uint8_t>(hi << 4 | lo);
    }
    *code = cp;
    *glyph = g;
    return true;
}

// Reads the whole font or reports why not on stderr. After a failure the map may still hold the
// glyphs read so far, so the result has to be checked before the map is used.
bool read_hex_font(const char* path, HexFont* font) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "cantovo-mkfont: cannot read %s: %s\n", path, std::strerror(errno));
        return false;
    }
    std::string line;
    long line_no = 0;
    bool ok = true;
    // An int, not a char, so that EOF stays distinct from the byte 0xFF.
    int c;
    do {
        c = std::fgetc(f);
        if (c != '\n' && c != EOF) {
            line.push_back(static_cast<char>(c));
            continue;
        }
        // Stops here only when nothing is pending. A last line without a newline falls through, is
        // parsed like the others, and the loop condition then ends the reading.
        if (c == EOF && line.empty()) break;
        // Counted before blank lines are skipped, so the number in a message matches what an
        // editor shows.
        ++line_no;
        // The file is opened in binary mode, so the \r of a CRLF line end can still be there and
        // would count as a bitmap digit.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) {
            uint32_t cp;
            HexGlyph g;
            std::string why;
            if (!parse_line(line, &cp, &g, &why)) {
                std::fprintf(stderr, "cantovo-mkfont: %s:%ld: not a .hex glyph line: %s\n", path,
                             line_no, why.c_str());
                ok = false;
                break;
            }
            (*font)[cp] = g;  // a later definition replaces an earlier one
        }
        line.clear();
    } while (c != EOF);
    // fgetc returns EOF for a read error as well as for the end of the file; without this test a
    // font cut short by an error would pass as complete.
    if (ok && std::ferror(f)) {
        std::fprintf(stderr, "cantovo-mkfont: error reading %s: %s\n", path, std::strerror(errno));
        ok = false;
    }
    std::fclose(f);
    if (ok && font->empty()) {
        std::fprintf(stderr, "cantovo-mkfont: %s holds no glyphs\n", path);
        ok = false;
    }
    return ok;
}

// An 8x16 cell from a glyph; a wide glyph is narrowed by merging pixel pairs.
void narrow_glyph(const HexGlyph& g, uint8_t* out) {
    for (int line = 0; line < 16; ++line) {
        if (!g.wide) {
            out[line] = g.bytes[line];
            continue;
        }
        // Joins the two bytes so that the leftmost pixel is bit 15. Each step then tests one pair
        // of neighbours and sets the output pixel if either is lit: 0xC001 becomes 0x81. Thin
        // strokes survive, though gaps one pixel wide may close.
        unsigned bits = static_cast<unsigned>(g.bytes[2 * line]) << 8 | g.bytes[2 * line + 1];
        uint8_t b = 0;
        for (int i = 0; i < 8; ++i)
            if (bits & (0xC000u >> (2 * i))) b = static_cast<uint8_t>(b | (0x80 >> i));
        out[line] = b;
    }
}

// A 16x16 cell from a glyph; a narrow glyph stands in the middle.
void wide_glyph(const HexGlyph& g, uint8_t* out) {
    for (int line = 0; line < 16; ++line) {
        if (g.wide) {
            out[2 * line] = g.bytes[2 * line];
            out[2 * line + 1] = g.bytes[2 * line + 1];
        } else {
            // Splits the 8 pixels across the two bytes, leaving 4 blank columns on either side:
            // 0xFF becomes 0x0F 0xF0.
            out[2 * line] = static_cast<uint8_t>(g.bytes[line] >> 4);
            out[2 * line + 1] = static_cast<uint8_t>(g.bytes[line] << 4);
        }
    }
}

// Unicode code point of a GB2312 pair, or 0 when GB2312 leaves it unassigned.
uint32_t gb2312_to_unicode(iconv_t cd, uint8_t first, uint8_t second) {
    char in[2] = {static_cast<char>(first), static_cast<char>(second)};
    unsigned char out[8] = {};
    char* inp = in;
    char* outp = reinterpret_cast<char*>(out);
    size_t inleft = sizeof in;
    size_t outleft = sizeof out;
    // Puts the converter back into its initial state, so a pair that failed before cannot affect
    // this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Exactly 4 output bytes mean one code point; UTF-32LE, with its byte order named, adds no
    // byte-order mark that would spoil the count. An error, unread input or another length counts
    // as unassigned.
    if (iconv(cd, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1) || inleft != 0 ||
        sizeof out - outleft != 4)
        return 0;
    // Assembled byte by byte, so the result does not depend on the host's byte order: 00 30 00 00
    // gives U+3000.
    return static_cast<uint32_t>(out[0]) | static_cast<uint32_t>(out[1]) << 8 |
           static_cast<uint32_t>(out[2]) << 16 | static_cast<uint32_t>(out[3]) << 24;
}

// Writes beside the target and renames, so a failed run leaves no half file.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "cantovo-mkfont: cannot write %s: %s\n", tmp.c_str(),
                     std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result matters
    // because buffered data may reach the disk only here, and a full disk may show up no earlier.
    ok = (std::fclose(f) == 0) && ok;
    // Runs only after a complete write and close, so until then a file already at path keeps its
    // old contents.
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "cantovo-mkfont: cannot write %s: %s\n", path.c_str(),
                     std::strerror(errno));
        std::remove(tmp.c_str());
    }
    return ok;
}

}  // namespace

// Exits with 0 on success or when help is asked for, 2 on wrong usage and 1 when a font, the
// converter or an output file fails. Missing glyphs only cause warnings and do not change the exit
// code.
int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    HexFont font;
    if (!read_hex_font(argv[1], &font)) return 1;

    std::vector<uint8_t> asc(ASC_GLYPHS * ASC_GLYPH_BYTES, 0);
    std::string missing;
    // Starts at 1 because code 0 is meant to be blank, which the zero fill already provides.
    for (int n = 1; n < ASC_GLYPHS; ++n) {
        auto it = font.find(CP437[n]);
        if (it == font.end()) {
            // Each number brings its own leading space, which is why the message below has none
            // before %s.
            missing += ' ';
            missing += std::to_string(n);
            continue;
        }
        // Glyphs lie in code order, 16 bytes each, so code 65 starts at byte 1040.
        narrow_glyph(it->second, &asc[static_cast<size_t>(n) * ASC_GLYPH_BYTES]);
    }
    if (!missing.empty())
        std::fprintf(stderr,
                     "cantovo-mkfont: %s has no glyph for code page 437 codes%s; left blank\n",
                     argv[1], missing.c_str());

    // iconv_open takes the target encoding first. It is called before either output is written, so
    // a system without this conversion leaves the output folder untouched.
    iconv_t cd = iconv_open("UTF-32LE", "GB2312");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "cantovo-mkfont: iconv cannot convert GB2312: %s\n",
                     std::strerror(errno));
        return 1;
    }
    std::vector<uint8_t> gb(static_cast<size_t>(GB_ROWS) * GB_ROWS * GB_GLYPH_BYTES, 0);
    int assigned = 0;
    int lacking = 0;
    for (int row = 0; row < GB_ROWS; ++row)
        for (int cell = 0; cell < GB_ROWS; ++cell) {
            uint32_t cp = gb2312_to_unicode(cd, static_cast<uint8_t>(GB_FIRST + row),
                                            static_cast<uint8_t>(GB_FIRST + cell));
            // The cell keeps its zero bytes and its place, because a glyph's position in the file
            // is worked out from its code.
            if (cp == 0) continue;
            ++assigned;
            auto it = font.find(cp);
            if (it == font.end()) {
                // Counted apart from unassigned codes, so the warning covers only real characters
                // that the font does not have.
                ++lacking;
                continue;
            }
            wide_glyph(it->second,
                       &gb[(static_cast<size_t>(row) * GB_ROWS + cell) * GB_GLYPH_BYTES]);
        }
    iconv_close(cd);
    if (lacking > 0)
        std::fprintf(
            stderr,
            "cantovo-mkfont: %s has no glyph for %d of the %d GB2312 characters; left blank\n",
            argv[1], lacking, assigned);

    std::string dir = argv[2];
    // The second file is tried only if the first succeeded. Each is replaced on its own, so if the
    // second fails, the new ASC8x16.FNT stays in place.
    if (!write_file(dir + "/ASC8x16.FNT", asc) || !write_file(dir + "/GBC16x16.FNT", gb)) return 1;
    return 0;
}
