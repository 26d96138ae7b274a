// Titles found by a query: folded text anywhere, a Chinese title's pinyin
// initials, the empty query and no match.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/title_filter.h"

namespace {

// Console strings, as Cantovo.CAT holds them.
const char* const TITLES[] = {
    "Two Tigers",                          // 0
    "Jos\x82 y la Luna",                   // 1: é is byte 0x82 of the Latin font
    "\xC1\xBD\xD6\xBB\xC0\xCF\xBB\xA2",    // 2: 两只老虎
    "\xB3\xA4\xB3\xC7 Great Wall",         // 3: 长城, 长 read chang or zhang
    "\xA3\xCB\xB8\xE8\xD6\xAE\xCD\xF5",    // 4: Ｋ歌之王, a full-width K
    "Twinkle \x80Star\x80",                // 5: colour swaps show nothing
    "",                                    // 6
    "l\xC7\x8Eo",                          // 7: not GB2312's ǎ but a broken pair
};
constexpr int16_t COUNT = sizeof TITLES / sizeof TITLES[0];

struct FindCase {
    const char* query;  // UTF-8
    std::vector<int16_t> found;
};

const FindCase FIND_CASES[] = {
    {"", {0, 1, 2, 3, 4, 5, 6, 7}},                        // nothing typed: every title
    {"tiger", {0}},
    {"TWO TI", {0}},                                       // case folded, the space kept
    {"jose", {1}},                                         // the accent folded away
    {"Jos\xC3\xA9", {1}},                                  // or typed
    {"star", {5}},                                         // across the swap bytes
    {"\xE8\x80\x81\xE8\x99\x8E", {2}},                     // 老虎, the characters
    {"lzlh", {2}},                                         // the initials
    {"LZ LH", {2}},                                        // in capitals, with spaces
    {"zlh", {2}},                                          // anywhere in the title
    {"lzlhx", {}},                                         // one too many
    {"laohu", {}},                                         // whole readings are not initials
    {"cc", {3}}, {"zc", {3}},                              // either reading of 长
    {"ccgw", {3}},                                         // then the Latin words' first letters
    {"tw", {0, 5}},                                        // (not the t of Great and w of Wall)
    {"kgzw", {4}},                                         // the full-width letter as k
    {"\xEF\xBC\xAB", {4, 5}},                              // Ｋ typed: k, in Twinkle too
    {"tt", {}},                                            // Latin titles have no initials
    {"2", {}},
    {"qqq", {}},
};

TEST(TitleFilterTest, QueriesFindTheirTitles) {
    TitleIndex index;
    cat_index_titles(&index, TITLES, COUNT);
    ASSERT_EQ(index.folded.size(), static_cast<size_t>(COUNT));
    std::vector<int16_t> found = {99};
    for (const FindCase& c : FIND_CASES) {
        cat_find_titles(index, c.query, &found);
        EXPECT_EQ(found, c.found) << "query \"" << c.query << "\"";
    }
}

TEST(TitleFilterTest, FindsAmongThousandsInCatalogueOrder) {
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) texts.push_back("Song " + std::to_string(i));
    texts[2999] = "\xC1\xBD\xD6\xBB\xC0\xCF\xBB\xA2";
    std::vector<const char*> titles;
    for (const std::string& t : texts) titles.push_back(t.c_str());
    TitleIndex index;
    cat_index_titles(&index, titles.data(), static_cast<int16_t>(titles.size()));
    std::vector<int16_t> found;
    cat_find_titles(index, "song 299", &found);
    EXPECT_EQ(found,
              (std::vector<int16_t>{299, 2990, 2991, 2992, 2993, 2994, 2995, 2996, 2997, 2998}));
    cat_find_titles(index, "lzlh", &found);
    EXPECT_EQ(found, std::vector<int16_t>{2999});
}

}  // namespace
