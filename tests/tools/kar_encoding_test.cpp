// The words' encoding, which the file does not say: detection where
// Shift-JIS and GBK bytes both decode, and the words in console text.
#include "kar_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct DetectCase {
    const char* name;
    std::string bytes;
    KarEncoding want;
};

// 月亮代表我的心 in GBK: seven frequent GB2312 characters.
const std::string MOON = "\xD4\xC2\xC1\xC1\xB4\xFA\xB1\xED\xCE\xD2\xB5\xC4\xD0\xC4";

TEST(KarEncoding, DetectionUsesTheDecodedText) {
    const std::vector<DetectCase> cases = {
        {"plain", "Twinkle twinkle", KarEncoding::ascii},
        {"utf-8", "Caf\xC3\xA9 \xE6\x9C\x88", KarEncoding::utf8},
        // 桜の花が咲いた: valid GBK too, as rare characters of its extension.
        {"shift-jis that is also gbk", "\x8D\xF7\x82\xCC\x89\xD4\x82\xAA\x8D\xE7\x82\xA2\x82\xBD",
         KarEncoding::shift_jis},
        // 月亮代表我的心: valid Shift-JIS too, as half-width katakana.
        {"gbk that is also shift-jis", "\xD4\xC2\xC1\xC1\xB4\xFA\xB1\xED\xCE\xD2\xB5\xC4\xD0\xC4",
         KarEncoding::gbk},
        {"gbk", "\xCE\xD2\xB0\xAE\xC4\xE3\xD6\xD0\xB9\xFA", KarEncoding::gbk},
        // São João: valid GBK and Shift-JIS as well.
        {"cp1252 that decodes as both", "S\xE3o Jo\xE3o", KarEncoding::cp1252},
        {"cp1252", "Caf\xE9 Ch\xE9rie \xE0 c\xF4t\xE9 \x93quoted\x94", KarEncoding::cp1252},
        {"latin1 (bytes cp1252 leaves out)", "a\x81 b\x8D", KarEncoding::latin1},
        // One stray byte among many characters read cleanly is a slip of
        // the file, not another encoding: a lead byte left at the end of a
        // title, or one in a syllable.
        {"gbk with a lead byte cut off at the end of its title",
         MOON + "\xD4\n" + MOON + "\n" + MOON, KarEncoding::gbk},
        {"gbk with a stray byte in a syllable", MOON + "\n\xFF\n" + MOON + "\n" + MOON,
         KarEncoding::gbk},
        {"utf-8 with a stray byte",
         "Caf\xC3\xA9 \xE6\x9C\x88 \xE6\x98\x9F\xFF \xC3\xA8\xC3\xA0"
         "\xC3\xB9\xC3\xAA\xC3\xAB\xC3\xAF\xC3\xB4",
         KarEncoding::utf8},
        // A stray byte in few characters is one too many: nine in ten must read.
        {"gbk with too few characters for a stray byte", "\xD4\xC2\xC1\xC1\xD4",
         KarEncoding::cp1252},
    };
    for (const DetectCase& c : cases) {
        KarEncodingChoice choice = kar_detect_encoding(c.bytes);
        EXPECT_EQ(kar_encoding_name(choice.encoding), std::string(kar_encoding_name(c.want)))
            << c.name << ": " << choice.why;
    }
}

TEST(KarEncoding, ConsoleTextFoldsOnlyWhatTheFontsLack) {
    std::vector<ConTextLoss> losses;
    // é is one console byte; ã and À are in neither font and fold; kana
    // and Cyrillic go through as GB2312; a symbol neither has is '?'.
    std::string out = kar_to_console(kar_decode("\xE9\xE3\xC0", KarEncoding::cp1252), 1, losses);
    EXPECT_EQ(out,
              "\x82"
              "aA");
    EXPECT_TRUE(losses.empty());
    out = kar_to_console(U"さЖ\u2603", 2, losses);
    EXPECT_EQ(out, "\xA4\xB5\xA7\xA8?");
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_EQ(losses[0].character, U'\u2603');
    EXPECT_EQ(losses[0].line, 2);
}

}  // namespace
