#include "kar_verses.h"

#include <algorithm>
#include <deque>
#include <string_view>

namespace {

// A track stacks verses when several of its ticks hold more than one
// syllable: one or two such ticks are a slip of the file (two events
// written at one time), and the words read on in file order as before.
constexpr size_t LEAST_STACKED_TICKS = 3;
constexpr size_t LEAST_STACKED_SHARE_PERCENT = 10;

bool holds_no_word(std::string_view text) {
    return text.find_first_not_of(" \t\r\n/\\") == std::string_view::npos;
}

// "1. ", "2)" or "3": the number sheet music puts before a verse's first word.
bool is_verse_number(std::string_view text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return false;
    size_t end = first;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == first || end - first > 2) return false;
    if (end < text.size() && (text[end] == '.' || text[end] == ')')) ++end;
    return text.find_first_not_of(' ', end) == std::string_view::npos;
}

// What stands before a verse's word at its tick: a verse number, breaks.
struct Prefix {
    std::string text;
    bool numbered = false;
};

// The syllables of one tick, each verse's one. A verse number goes with the
// first word after it that has none ("1. ", "2. ", "If ", "Take " as well as
// "1. ", "If ", "2. ", "Take "), a break with the word after it, and what is
// left at the tick's end with its last word.
std::vector<KarSyllable> units_of(std::vector<KarSyllable>::const_iterator first,
                                  std::vector<KarSyllable>::const_iterator last) {
    std::vector<KarSyllable> units;
    std::deque<Prefix> pending;
    for (auto it = first; it != last; ++it) {
        bool number = is_verse_number(it->bytes);
        if (number || holds_no_word(it->bytes)) {
            if (pending.empty() || (number && pending.back().numbered)) pending.emplace_back();
            pending.back().text += it->bytes;
            pending.back().numbered |= number;
            continue;
        }
        units.push_back(*it);
        if (!pending.empty()) {
            units.back().bytes = pending.front().text + it->bytes;
            pending.pop_front();
        }
    }
    for (const Prefix& prefix : pending) {
        if (units.empty()) {
            units.push_back(*first);
            units.back().bytes.clear();
        }
        units.back().bytes += prefix.text;
    }
    return units;
}

}  // namespace

std::vector<std::vector<KarSyllable>> kar_unstack_verses(
    const std::vector<KarSyllable>& syllables) {
    std::vector<std::vector<KarSyllable>> ticks;
    for (auto first = syllables.begin(); first != syllables.end();) {
        auto last = std::find_if(first, syllables.end(),
                                 [&](const KarSyllable& s) { return s.tick != first->tick; });
        ticks.push_back(units_of(first, last));
        first = last;
    }
    size_t stacked = 0, verses = 1;
    for (const auto& units : ticks) {
        stacked += units.size() > 1;
        verses = std::max(verses, units.size());
    }
    if (stacked < LEAST_STACKED_TICKS || stacked * 100 < ticks.size() * LEAST_STACKED_SHARE_PERCENT)
        return {syllables};
    std::vector<std::vector<KarSyllable>> out(verses);
    for (size_t v = 0; v < verses; ++v)
        for (const auto& units : ticks) {
            if (units.size() == 1)
                out[v].push_back(units[0]);
            else if (v < units.size())
                out[v].push_back(units[v]);
        }
    return out;
}
