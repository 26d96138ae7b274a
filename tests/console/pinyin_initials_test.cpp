// The pinyin initials table made from the Unihan readings at build time.
#include <gtest/gtest.h>

#include "console/pinyin_initials.h"

namespace {

uint32_t letters(const char* initials) {
    uint32_t bits = 0;
    for (const char* p = initials; *p; ++p) bits |= con_initial_bit(*p);
    return bits;
}

struct InitialsCase {
    const char* what;
    unsigned char lead, trail;
    const char* initials;  // the letters its readings start with
};

const InitialsCase INITIALS_CASES[] = {
    {"liang, two", 0xC1, 0xBD, "l"},
    {"zhi, only", 0xD6, 0xBB, "z"},
    {"lao, old", 0xC0, 0xCF, "l"},
    {"hu, tiger", 0xBB, 0xA2, "h"},
    {"chang or zhang, long", 0xB3, 0xA4, "cz"},
    {"a, the first character", 0xB0, 0xA1, "a"},
    {"zuo, the last of the first level", 0xD7, 0xF9, "z"},
    {"an empty place of GB2312", 0xD7, 0xFA, ""},
    {"a full-width letter", 0xA3, 0xC1, ""},
    {"the ideographic space", 0xA1, 0xA1, ""},
    {"no trail byte of GB2312", 0xB0, 0xA0, ""},
    {"ASCII", 'l', 'z', ""},
};

TEST(PinyinInitialsTest, EachCharacterHasItsReadingsInitials) {
    for (const InitialsCase& c : INITIALS_CASES)
        EXPECT_EQ(con_pinyin_initials(c.lead, c.trail), letters(c.initials)) << c.what;
}

TEST(PinyinInitialsTest, EveryChineseCharacterOfGb2312HasAReading) {
    int characters = 0;
    for (int lead = 0xB0; lead <= 0xF7; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            bool empty = lead == 0xD7 && trail >= 0xFA;
            uint32_t bits = con_pinyin_initials(static_cast<unsigned char>(lead),
                                                static_cast<unsigned char>(trail));
            EXPECT_EQ(bits == 0, empty) << std::hex << lead << trail;
            EXPECT_EQ(bits & ~letters("abcdefghijklmnopqrstuvwxyz"), 0u);
            if (!empty) ++characters;
        }
    EXPECT_EQ(characters, 6763);  // GB2312's two levels
}

TEST(PinyinInitialsTest, OnlyLettersHaveABit) {
    EXPECT_EQ(con_initial_bit('a'), 1u);
    EXPECT_EQ(con_initial_bit('z'), 1u << 25);
    for (char c : {'A', '0', ' ', '\0', '{'}) EXPECT_EQ(con_initial_bit(c), 0u) << int(c);
}

}  // namespace
