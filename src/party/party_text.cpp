#include "party/party_text.h"

#include <cstdint>

#include "console/lyric_text.h"
#include "party/party_marks.h"

namespace {

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// What shows nothing on a line: the spaces of every width, the line and
// paragraph separators, and the Hangul fillers and the braille blank, which
// fonts draw empty.
bool is_blank(char32_t c) {
    return c == ' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0x115F || c == 0x1160 ||
           c == 0x3164 || c == 0xFFA0 || c == 0x2800;
}

// Unicode's format characters (category Cf): the bidirectional controls
// (which turn the text after them around), the zero-width ones, the byte
// order mark, tags and the like. None is seen, and some move what is.
bool is_format(char32_t c) {
    static constexpr char32_t RANGES[][2] = {
        {0xAD, 0xAD},       {0x600, 0x605},     {0x61C, 0x61C},     {0x6DD, 0x6DD},
        {0x70F, 0x70F},     {0x890, 0x891},     {0x8E2, 0x8E2},     {0x180E, 0x180E},
        {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
        {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
        {0x13430, 0x13438}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
        {0xE0020, 0xE007F},
    };
    for (const auto& r : RANGES)
        if (c >= r[0] && c <= r[1]) return true;
    return false;
}

}  // namespace

size_t party_utf8_length(std::string_view text) {
    if (!con_is_utf8(text)) return SIZE_MAX;
    size_t count = 0;
    for (unsigned char b : text)
        if ((b & 0xC0) != 0x80) ++count;
    return count;
}

std::string party_clean_name(std::string_view name) {
    if (!con_is_utf8(name) || name.size() > 4 * PARTY_NAME_MAX + 64) return "";
    std::u32string text = con_decode_utf8(name);
    size_t first = 0, end = text.size();
    while (first < end && is_blank(text[first])) ++first;
    while (end > first && is_blank(text[end - 1])) --end;
    if (end == first || end - first > PARTY_NAME_MAX) return "";
    for (size_t i = first; i < end; ++i) {
        char32_t c = text[i];
        if (is_control(c) || is_format(c)) return "";
        // A mark belongs to the letter before it: at the start, or after a
        // space, it stands alone (or on what the page shows before the name).
        if (party_is_mark(c) && (i == first || is_blank(text[i - 1]))) return "";
    }
    std::string out;
    for (size_t i = first; i < end; ++i) out += con_utf8_of(text[i]);
    return out;
}
