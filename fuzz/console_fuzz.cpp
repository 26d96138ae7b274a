// Font files of any length and content, and any console string drawn
// through the glyph path. Input: two 16-bit little-endian lengths, the 8x16
// font, the 16x16 font, then the string bytes.
#include <algorithm>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/glyphs.h"
#include "fuzz_support.h"

namespace {
size_t take_length(const uint8_t*& data, size_t& size) {
    if (size < 2) return 0;
    size_t n = data[0] | (data[1] << 8);
    data += 2;
    size -= 2;
    return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_fresh_machine();
    size_t asc_length = take_length(data, size);
    size_t gb_length = take_length(data, size);
    asc_length = std::min(asc_length, size);
    fuzz_write_file("ASC8x16.FNT", data, asc_length);
    data += asc_length;
    size -= asc_length;
    gb_length = std::min(gb_length, size);
    fuzz_write_file("GBC16x16.FNT", data, gb_length);
    data += gb_length;
    size -= gb_length;
    std::string text(reinterpret_cast<const char*>(data), size);
    fuzz_run([&text] {
        if (con_open(1) != 0) return;
        int16_t column = text.empty() ? 0 : static_cast<uint8_t>(text[0]) % 82;
        int16_t row = text.size() < 2 ? 0 : static_cast<uint8_t>(text[1]) % 32;
        con_set_fg(static_cast<int16_t>(text.size() % 16));
        con_set_bg(static_cast<int16_t>((text.size() / 16) % 16));
        con_put_string_at(text.c_str(), column, row);
        con_put_string(text.c_str());
        for (size_t i = 0; i + 1 < text.size() && i < 16; i += 2)
            con_put_char(static_cast<uint16_t>(static_cast<uint8_t>(text[i]) << 8 |
                                               static_cast<uint8_t>(text[i + 1])));
        con_close();
    });
    return 0;
}
