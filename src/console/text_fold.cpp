#include "console/text_fold.h"

#include "console/lyric_text.h"

namespace {

// Base letters of U+00C0..U+017F (Latin-1 and Latin Extended-A), in lower
// case; '\0' where the character is no letter with an accent to drop.
// clang-format off
constexpr char LATIN_BASE[] =
    "aaaaaaaceeeeiiii" "dnooooo\0ouuuuyts"   // U+00C0..U+00DF
    "aaaaaaaceeeeiiii" "dnooooo\0ouuuuyty"   // U+00E0..U+00FF
    "aaaaaaccccccccdd" "ddeeeeeeeeeegggg"    // U+0100..U+011F
    "gggghhhhiiiiiiii" "iijjjjkkklllllll"    // U+0120..U+013F
    "lllnnnnnnnnnoooo" "oooorrrrrrssssss"    // U+0140..U+015F
    "ssttttttuuuuuuuu" "uuuuwwyyyzzzzzzs";   // U+0160..U+017F
// clang-format on
static_assert(sizeof LATIN_BASE == 0x180 - 0xC0 + 1);

// Pinyin's third-tone vowels and ü with a tone, U+01CD..U+01DC (the rest of
// its tone marks are Latin-1 or Extended-A above).
constexpr char PINYIN_BASE[] = "aaiioouuuuuuuuuu";
static_assert(sizeof PINYIN_BASE == 0x1DD - 0x1CD + 1);

// The full-width forms of ASCII's signs, digits and letters (GB2312 has
// them all), and the ideographic space.
constexpr char32_t FULL_WIDTH_FIRST = 0xFF01, FULL_WIDTH_LAST = 0xFF5E;
constexpr char32_t IDEOGRAPHIC_SPACE = 0x3000;

bool is_combining_mark(char32_t c) {
    return c >= 0x0300 && c <= 0x036F;
}

char32_t fold_char(char32_t c) {
    if (c >= FULL_WIDTH_FIRST && c <= FULL_WIDTH_LAST) c = c - FULL_WIDTH_FIRST + '!';
    if (c == IDEOGRAPHIC_SPACE) c = ' ';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
    if (c >= 0xC0 && c < 0x180 && LATIN_BASE[c - 0xC0] != '\0') return LATIN_BASE[c - 0xC0];
    if (c >= 0x1CD && c <= 0x1DC) return PINYIN_BASE[c - 0x1CD];
    return c;
}

}  // namespace

std::string con_fold(std::string_view text) {
    if (!con_is_utf8(text)) return "";
    std::string out;
    out.reserve(text.size());
    for (char32_t c : con_decode_utf8(text)) {
        if (is_combining_mark(c)) continue;
        c = fold_char(c);
        if (c < 0x80)
            out += static_cast<char>(c);
        else
            out += con_utf8_of(c);
    }
    return out;
}
