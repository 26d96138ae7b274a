// cantovo-mkicon: draws the program's desktop icon from its own 8x16 font and
// palette: the note that stands beside each track indicator, scaled by a
// whole factor and centred on the blue of the screen. Run by the build.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/glyphs.h"
#include "platform/common/backend.h"
#include "screen/main_screen.h"

namespace {

constexpr const char* USAGE =
    "Usage: cantovo-mkicon FONT SIZE OUTPUT.png\n"
    "\n"
    "Draws Cantovo's icon, SIZE x SIZE pixels (16 to 1024), from the 8x16 font\n"
    "file FONT (ASC8x16.FNT, as cantovo-mkfont makes it): the note beside the\n"
    "track indicators, in their white, scaled by the largest whole factor that\n"
    "leaves a margin of SIZE/16 and centred on the blue of the screen. The PNG\n"
    "uses the player's 16-colour palette.\n";

constexpr int ASC_GLYPHS = 256;
constexpr int GLYPH_WIDTH = 8;
constexpr int MIN_SIZE = 16;
constexpr int MAX_SIZE = 1024;

// The bounding box of a glyph's set pixels.
struct InkBox {
    int left = GLYPH_WIDTH, top = ASC_GLYPH_BYTES, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    bool empty() const { return right < 0; }
};

bool glyph_pixel(const uint8_t* glyph, int x, int y) {
    return glyph[y] & (0x80 >> x);
}

InkBox ink_box(const uint8_t* glyph) {
    InkBox box;
    for (int y = 0; y < ASC_GLYPH_BYTES; ++y)
        for (int x = 0; x < GLYPH_WIDTH; ++x)
            if (glyph_pixel(glyph, x, y)) {
                if (x < box.left) box.left = x;
                if (x > box.right) box.right = x;
                if (y < box.top) box.top = y;
                if (y > box.bottom) box.bottom = y;
            }
    return box;
}

// The whole font file; a font of any other length is not one the build made.
bool read_font(const char* path, std::vector<uint8_t>* font) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "cantovo-mkicon: cannot read %s: %s\n", path, std::strerror(errno));
        return false;
    }
    font->assign(ASC_GLYPHS * ASC_GLYPH_BYTES + 1, 0);
    size_t got = std::fread(font->data(), 1, font->size(), f);
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        std::fprintf(stderr, "cantovo-mkicon: error reading %s\n", path);
        return false;
    }
    if (got != static_cast<size_t>(ASC_GLYPHS * ASC_GLYPH_BYTES)) {
        std::fprintf(stderr, "cantovo-mkicon: %s is not an 8x16 font file of %d bytes\n", path,
                     ASC_GLYPHS * ASC_GLYPH_BYTES);
        return false;
    }
    font->resize(got);
    return true;
}

// A whole number in [MIN_SIZE, MAX_SIZE], or 0.
int parse_size(const char* text) {
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || n < MIN_SIZE || n > MAX_SIZE) return 0;
    return static_cast<int>(n);
}

// The icon as palette indices: the glyph's ink scaled and centred.
std::vector<uint8_t> draw_icon(const uint8_t* glyph, const InkBox& box, int size) {
    int room = size - 2 * (size / 16);
    int factor = std::min(room / box.width(), room / box.height());
    if (factor < 1) factor = 1;
    int x0 = (size - box.width() * factor) / 2;
    int y0 = (size - box.height() * factor) / 2;
    std::vector<uint8_t> icon(static_cast<size_t>(size) * size,
                              static_cast<uint8_t>(SCR_PANEL_COLOUR));
    for (int y = 0; y < box.height() * factor; ++y)
        for (int x = 0; x < box.width() * factor; ++x)
            if (glyph_pixel(glyph, box.left + x / factor, box.top + y / factor))
                icon[static_cast<size_t>(y0 + y) * size + x0 + x] =
                    static_cast<uint8_t>(SCR_NOTE_COLOUR);
    return icon;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (argc != 4) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    int size = parse_size(argv[2]);
    if (size == 0) {
        std::fprintf(stderr,
                     "cantovo-mkicon: the size must be a whole number from %d to %d, not %s\n",
                     MIN_SIZE, MAX_SIZE, argv[2]);
        return 2;
    }
    std::vector<uint8_t> font;
    if (!read_font(argv[1], &font)) return 1;
    const uint8_t* glyph = &font[static_cast<size_t>(SCR_NOTE_CHAR) * ASC_GLYPH_BYTES];
    InkBox box = ink_box(glyph);
    if (box.empty()) {
        std::fprintf(stderr, "cantovo-mkicon: glyph %d of %s is blank\n", SCR_NOTE_CHAR, argv[1]);
        return 1;
    }
    std::vector<uint8_t> icon = draw_icon(glyph, box, size);
    // Written beside the target and renamed, so a failed run leaves no half file.
    std::string tmp = std::string(argv[3]) + ".tmp";
    if (vga_write_png(tmp.c_str(), false, icon.data(), size, size) != 0 ||
        std::rename(tmp.c_str(), argv[3]) != 0) {
        std::fprintf(stderr, "cantovo-mkicon: cannot write %s: %s\n", argv[3],
                     std::strerror(errno));
        std::remove(tmp.c_str());
        return 1;
    }
    return 0;
}
