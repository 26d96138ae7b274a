// Text encodings: LRC files come as UTF-8 or GBK; the player's lines are
// console strings (ASCII, GB2312 pairs, code page 437 letters 0x81..0x9F).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A byte that is no text in the file's encoding, kept as this flag plus the
// byte so that it can be reported.
constexpr char32_t CON_BAD_BYTE = 0x80000000u;

// One character that could not be carried over, for the listing.
struct ConTextLoss {
    int line;            // line number in the file it came from
    char32_t character;  // code point, or CON_BAD_BYTE | byte
};

bool con_is_utf8(std::string_view bytes);
std::u32string con_decode_utf8(std::string_view bytes);
std::u32string con_decode_gbk(std::string_view bytes);
// Text in an encoding iconv knows by that name, of one- and two-byte
// characters (GBK, CP932, CP1252, ...); a byte that starts none is kept as
// CON_BAD_BYTE | byte.
std::u32string con_decode(std::string_view bytes, const char* encoding);
// UTF-16 text after its byte-order mark (little-endian when little_endian)
// as UTF-8; a unit that is no character becomes U+FFFD.
std::string con_utf16_to_utf8(std::string_view bytes, bool little_endian);

// A code point as UTF-8 (nothing for CON_BAD_BYTE values).
std::string con_utf8_of(char32_t character);

// Text to the player's encoding: ASCII stays, the Latin letters of the
// single-byte font's bytes 0x81..0x9F (é, ü, è, ...) take one cell as in
// the rest of the program's Latin text, the rest becomes GB2312 pairs; a
// character neither has becomes '?' and is recorded in losses. Control
// characters become spaces, since a Ctrl-Z would end the lyric file.
std::string con_string_from_text(std::u32string_view text, int line,
                                 std::vector<ConTextLoss>& losses);

// A console string to UTF-8. Byte 0x80 (a colour swap, never shown) is
// dropped; bytes that show no character become '?' and are recorded.
std::string con_string_to_utf8(std::string_view line, int line_number,
                               std::vector<ConTextLoss>& losses);

// "'X' (U+XXXX)" or "byte 0xXX", for messages.
std::string con_describe_char(char32_t character);
