#include "catalog/title_filter.h"

#include "console/lyric_text.h"
#include "console/pinyin_initials.h"
#include "console/text_fold.h"

namespace {

// A console string's character (its bytes) as the one letter a..z it
// folds to, or 0: é, a full-width Ａ or pinyin's ǎ count as their letter.
char folded_letter(std::string_view bytes) {
    std::vector<ConTextLoss> losses;
    std::string folded = con_fold(con_string_to_utf8(bytes, 0, losses));
    return folded.size() == 1 && folded[0] >= 'a' && folded[0] <= 'z' ? folded[0] : 0;
}

// One character of a console string: its bytes and, for the initials, the
// bits of a Chinese character's readings or of the letter it folds to.
struct TitleChar {
    size_t bytes;
    uint32_t bits;
    bool chinese;
};

TitleChar title_char(std::string_view title, size_t p) {
    unsigned char b = static_cast<unsigned char>(title[p]);
    if (b < 0x80) {
        char c = static_cast<char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
        return {1, con_initial_bit(c), false};
    }
    if (b >= 0xA0 && p + 1 < title.size()) {
        uint32_t bits = con_pinyin_initials(b, static_cast<unsigned char>(title[p + 1]));
        if (bits != 0) return {2, bits, true};
        return {2, con_initial_bit(folded_letter(title.substr(p, 2))), false};
    }
    return {1, b > 0x80 ? con_initial_bit(folded_letter(title.substr(p, 1))) : 0, false};
}

// Appends the title's initials: a Chinese character's, and the first letter
// of each word of Latin letters among them ("K歌之王" is kgzw). Nothing
// when the title holds no Chinese character.
void append_initials(std::string_view title, std::vector<uint32_t>* out) {
    size_t first = out->size();
    bool chinese = false, in_word = false;
    for (size_t p = 0; p < title.size();) {
        TitleChar c = title_char(title, p);
        p += c.bytes;
        chinese = chinese || c.chinese;
        bool letter = c.bits != 0 && !c.chinese;
        if (c.chinese || (letter && !in_word)) out->push_back(c.bits);
        in_word = letter;
    }
    if (!chinese) out->resize(first);
}

// The query's letters for the initials, or empty when it holds anything
// but letters and spaces.
std::string initials_query(const std::string& folded) {
    std::string letters;
    for (char c : folded) {
        if (c == ' ') continue;
        if (c < 'a' || c > 'z') return "";
        letters += c;
    }
    return letters;
}

// Whether the letters run through bits[from..to), each letter one of its
// character's initials.
bool initials_match(const std::vector<uint32_t>& bits, size_t from, size_t to,
                    const std::string& letters) {
    for (size_t start = from; start + letters.size() <= to; ++start) {
        size_t j = 0;
        while (j < letters.size() && (bits[start + j] & con_initial_bit(letters[j])) != 0) ++j;
        if (j == letters.size()) return true;
    }
    return false;
}

}  // namespace

void cat_index_titles(TitleIndex* index, const char* const* titles, int16_t count) {
    *index = TitleIndex{};
    index->folded.reserve(static_cast<size_t>(count));
    index->initial_start.reserve(static_cast<size_t>(count) + 1);
    std::vector<ConTextLoss> losses;
    for (int16_t i = 0; i < count; ++i) {
        index->folded.push_back(con_fold(con_string_to_utf8(titles[i], 0, losses)));
        losses.clear();
        index->initial_start.push_back(static_cast<uint32_t>(index->initials.size()));
        append_initials(titles[i], &index->initials);
    }
    index->initial_start.push_back(static_cast<uint32_t>(index->initials.size()));
}

void cat_find_titles(const TitleIndex& index, std::string_view query, std::vector<int16_t>* found) {
    found->clear();
    std::string folded = con_fold(query);
    std::string letters = initials_query(folded);
    for (size_t i = 0; i < index.folded.size(); ++i) {
        if (index.folded[i].find(folded) != std::string::npos ||
            (!letters.empty() && initials_match(index.initials, index.initial_start[i],
                                                index.initial_start[i + 1], letters)))
            found->push_back(static_cast<int16_t>(i));
    }
}
