#include "kar_verses.h"

#include <algorithm>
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

// The syllables of one tick, each verse's one: leading numbers and breaks
// joined to the syllable they stand before (or, at the tick's end, to the
// one before them).
std::vector<KarSyllable> units_of(std::vector<KarSyllable>::const_iterator first,
                                  std::vector<KarSyllable>::const_iterator last) {
    std::vector<KarSyllable> units;
    std::string pending;
    for (auto it = first; it != last; ++it) {
        if (holds_no_word(it->bytes) || is_verse_number(it->bytes)) {
            pending += it->bytes;
            continue;
        }
        units.push_back(*it);
        units.back().bytes = pending + it->bytes;
        pending.clear();
    }
    if (!pending.empty()) {
        if (units.empty()) {
            units.push_back(*first);
            units.back().bytes = pending;
        } else {
            units.back().bytes += pending;
        }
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
