#include "party/party_text.h"

#include <cstdint>

#include "console/lyric_text.h"

namespace {

// Base letters of U+00C0..U+017F (Latin-1 and Latin Extended-A), in lower
// case; '\0' where the character is no letter with an accent to drop.
constexpr char LATIN_BASE[] =
    "aaaaaaaceeeeiiii" "dnooooo\0ouuuuyts"   // U+00C0..U+00DF
    "aaaaaaaceeeeiiii" "dnooooo\0ouuuuyty"   // U+00E0..U+00FF
    "aaaaaaccccccccdd" "ddeeeeeeeeeegggg"    // U+0100..U+011F
    "gggghhhhiiiiiiii" "iijjjjkkklllllll"    // U+0120..U+013F
    "lllnnnnnnnnnoooo" "oooorrrrrrssssss"    // U+0140..U+015F
    "ssttttttuuuuuuuu" "uuuuwwyyyzzzzzzs";   // U+0160..U+017F
static_assert(sizeof LATIN_BASE == 0x180 - 0xC0 + 1);

bool is_combining_mark(char32_t c) { return c >= 0x0300 && c <= 0x036F; }

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace

size_t party_utf8_length(std::string_view text) {
    if (!con_is_utf8(text)) return SIZE_MAX;
    size_t count = 0;
    for (unsigned char b : text)
        if ((b & 0xC0) != 0x80) ++count;
    return count;
}

std::string party_clean_name(std::string_view name) {
    size_t first = name.find_first_not_of(' ');
    if (first == std::string_view::npos) return "";
    name = name.substr(first, name.find_last_not_of(' ') - first + 1);
    size_t length = party_utf8_length(name);
    if (length == SIZE_MAX || length > PARTY_NAME_MAX) return "";
    for (char32_t c : con_decode_utf8(name))
        if (is_control(c)) return "";
    return std::string(name);
}

std::string party_fold(std::string_view text) {
    if (!con_is_utf8(text)) return "";
    std::string out;
    for (char32_t c : con_decode_utf8(text)) {
        if (is_combining_mark(c)) continue;
        if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
        if (c >= 0xC0 && c < 0x180 && LATIN_BASE[c - 0xC0] != '\0') c = LATIN_BASE[c - 0xC0];
        out += con_utf8_of(c);
    }
    return out;
}
