// Titles found by what is typed: the catalogue's titles folded once (as
// the guests' songbook folds them), with the pinyin initials of the Chinese
// ones, and a query matched against them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TitleIndex {
    // Each title as UTF-8, folded (con_fold).
    std::vector<std::string> folded;
    // Each title's letters for its initials: of each Chinese character the
    // initials of its readings, of each Latin letter the letter, one bit per
    // letter a..z (con_initial_bit); [initial_start[i], initial_start[i+1])
    // are title i's. Empty for a title with no Chinese character.
    std::vector<uint32_t> initials;
    std::vector<uint32_t> initial_start;
};

// The index of count titles (console strings).
void cat_index_titles(TitleIndex* index, const char* const* titles, int16_t count);
// The entries whose title holds the query (UTF-8), in catalogue order: its
// folded text anywhere in the folded title, or (for a query of Latin letters
// and spaces) its letters, spaces left out, as a run of a Chinese title's
// initials. An empty query finds every title.
void cat_find_titles(const TitleIndex& index, std::string_view query, std::vector<int16_t>* found);
