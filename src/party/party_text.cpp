#include "party/party_text.h"

#include <cstdint>

#include "console/lyric_text.h"

namespace {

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
