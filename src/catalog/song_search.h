// The play screen's search: a line under the song list where a title is
// typed; while it is open the list holds only the titles found, and scrolls
// and selects over them as it does over the whole catalogue. The keys that
// drive it are the app's (src/app/search_keys.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/title_filter.h"

// The line's cells: row 12, under the list, columns 2..49.
constexpr int16_t SEARCH_ROW = 12;
// What fits in the typing field, in cells (a Chinese character takes two).
constexpr int16_t SEARCH_TEXT_CELLS = 28;

struct SongSearch {
    bool open = false;
    std::u32string query;
    std::vector<int16_t> found;  // the entries listed while the query is not empty
    // The list as it stood when the search opened, for Esc and an empty query.
    int16_t opened_top = 0;
    int16_t opened_selected = 0;
    // The catalogue's titles folded, made when a search first opens.
    TitleIndex index;
    const char* const* indexed_titles = nullptr;
    int16_t indexed_count = 0;
};
extern SongSearch song_search;

// Opens it with nothing typed: the line drawn, the list as it was.
void cat_search_open();
// A character typed at the end: the list becomes the titles found, the
// first of them selected. False (nothing changes) when it does not fit.
bool cat_search_type(char32_t character);
// The last character taken back; with nothing typed the list stands as it
// did when the search opened.
void cat_search_erase();
// The selection moved by delta among the titles listed (Up and Down).
void cat_search_step(int delta);
// Enter: closes the search with the title selected (the first found, or
// the one clicked or stepped to) shown in the whole list; with nothing
// typed as Esc. False, and the search stays open, when nothing was found.
bool cat_search_choose();
// Esc: closes the search and puts the list back as it stood when it opened.
void cat_search_cancel();
// Closes the search keeping the selection, shown in the whole list (a song
// starts). Nothing happens while it is closed.
void cat_search_close();
// The line as the search stands: prompt, what is typed, how many were found.
void cat_search_draw_line();
