// The text encoding of a MIDI karaoke file's words, which the file never
// names: detection among UTF-8, GBK, Shift-JIS and cp1252 by the statistics
// of the decoded text, and the words in the player's console text.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "console/lyric_text.h"

enum class KarEncoding { ascii, utf8, gbk, shift_jis, cp1252, latin1 };

// "utf-8", "gbk", ... as the command line spells them.
const char* kar_encoding_name(KarEncoding encoding);
// The --encoding word; false when it names none ("auto" is the caller's).
bool kar_parse_encoding(std::string_view word, KarEncoding* out);

struct KarEncodingChoice {
    KarEncoding encoding = KarEncoding::ascii;
    std::string why;  // for show: the figures that decided it
};
// The likeliest encoding of sample (the words and titles of one file).
KarEncodingChoice kar_detect_encoding(std::string_view sample);

std::u32string kar_decode(std::string_view bytes, KarEncoding encoding);

// Decoded text as console bytes (con_string_from_text), except that a Latin
// letter with an accent the fonts lack becomes its base letter, which
// reads better in a sung word than '?'.
std::string kar_to_console(std::u32string_view text, int line, std::vector<ConTextLoss>& losses);
