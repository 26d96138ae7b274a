// Text folded for search: what a typed query and a title meet as.
#include <gtest/gtest.h>

#include "console/text_fold.h"

namespace {

struct FoldCase {
    const char* text;
    const char* folded;
};

// clang-format off
const FoldCase FOLD_CASES[] = {
    {"Twinkle TWINKLE", "twinkle twinkle"},
    {"Jos\xC3\xA9 y la Luna", "jose y la luna"},                // é, Latin-1
    {"Jose\xCC\x81", "jose"},                                  // the accent as a combining mark
    {"\xC5\x81\xC3\xB3" "d\xC5\xBA", "lodz"},                  // Łódź, Latin Extended-A
    {"Li\xC7\x8Eng zh\xC4\xAB l\xC7\x8Eoh\xC7\x94", "liang zhi laohu"},  // pinyin's tones
    {"\xC7\x9A", "u"},                                         // ǚ
    {"\xEF\xBC\xAB\xE6\xAD\x8C\xEF\xBC\x91", "k\xE6\xAD\x8C" "1"},  // Ｋ歌１: full width
    {"\xE4\xB8\xA4\xE3\x80\x80\xE5\x8F\xAA", "\xE4\xB8\xA4 \xE5\x8F\xAA"},  // ideographic space
    {"\xE8\x80\x81\xE8\x99\x8E", "\xE8\x80\x81\xE8\x99\x8E"},  // 老虎 as it is
    {"\xC3\x97 \xC3\xB7", "\xC3\x97 \xC3\xB7"},                // × and ÷ are no letters
    {"", ""},
    {"abc\xFF", ""},                                           // not UTF-8: nothing to find
};
// clang-format on

TEST(TextFoldTest, FoldsLettersAccentsAndWidths) {
    for (const FoldCase& c : FOLD_CASES) EXPECT_EQ(con_fold(c.text), c.folded) << c.text;
}

}  // namespace
