#include "catalog/song_search.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "catalog/catalogue.h"
#include "catalog/song_list.h"
#include "console/console.h"
#include "console/lyric_text.h"
#include "console/regions.h"

SongSearch song_search;

namespace {

constexpr int16_t PROMPT_COLUMN = 2;
constexpr int16_t FIELD_FIRST_COLUMN = 8;
constexpr int16_t FIELD_LAST_COLUMN = FIELD_FIRST_COLUMN + SEARCH_TEXT_CELLS;  // and the caret
constexpr int16_t COUNT_LAST_COLUMN = 49;
constexpr int16_t LINE_LAST_COLUMN = 50;

constexpr int16_t WHITE = 15;
constexpr int16_t BLUE = 1;
constexpr int16_t CYAN = 3;
constexpr uint16_t CHAR_CARET = '_';

std::string query_utf8(const std::u32string& query) {
    std::string out;
    for (char32_t c : query) out += con_utf8_of(c);
    return out;
}

// The query as the console shows it (a character it has no glyph for as '?').
std::string query_cells(const std::u32string& query) {
    std::vector<ConTextLoss> losses;
    return con_string_from_text(query, 0, losses);
}

void index_catalogue() {
    SongSearch& s = song_search;
    if (s.indexed_titles == catalogue.titles && s.indexed_count == catalogue.entry_count) return;
    cat_index_titles(&s.index, catalogue.titles, catalogue.entry_count);
    s.indexed_titles = catalogue.titles;
    s.indexed_count = catalogue.entry_count;
}

// The list after the query changed: the titles found from the top, the
// first selected; with nothing typed, the list as the search found it.
void refresh() {
    SongSearch& s = song_search;
    if (s.query.empty()) {
        song_list_view.shown = nullptr;
        song_list_view.top_entry = s.opened_top;
        song_list_view.selected_entry = s.opened_selected;
    } else {
        cat_find_titles(s.index, query_utf8(s.query), &s.found);
        song_list_view.shown = &s.found;
        song_list_view.top_entry = 0;
        if (!s.found.empty()) song_list_view.selected_entry = s.found.front();
    }
    cat_redraw_view();
}

// The whole list again, from top; with follow, a selection out of view
// from there stands as high as the list allows.
void show_whole_list(int16_t top, bool follow) {
    song_search.open = false;
    song_list_view.shown = nullptr;
    int16_t selected = song_list_view.selected_entry;
    if (follow && (selected < top || selected > top + LIST_ROWS - 1)) {
        int16_t last_top = static_cast<int16_t>(std::max(catalogue.entry_count - LIST_ROWS, 0));
        top = std::min(selected, last_top);
    }
    song_list_view.top_entry = top;
    cat_redraw_view();
}

}  // namespace

void cat_search_open() {
    SongSearch& s = song_search;
    if (s.open) return;
    index_catalogue();
    s.open = true;
    s.query.clear();
    s.found.clear();
    s.opened_top = song_list_view.top_entry;
    s.opened_selected = song_list_view.selected_entry;
    cat_search_draw_line();
}

bool cat_search_type(char32_t character) {
    SongSearch& s = song_search;
    if (!s.open) return false;
    std::u32string longer = s.query + character;
    if (query_cells(longer).size() > static_cast<size_t>(SEARCH_TEXT_CELLS)) return false;
    s.query = longer;
    refresh();
    return true;
}

void cat_search_erase() {
    SongSearch& s = song_search;
    if (!s.open || s.query.empty()) return;
    s.query.pop_back();
    refresh();
}

void cat_search_step(int delta) {
    int16_t count = cat_list_count();
    if (!song_search.open || count == 0) return;
    int16_t place = cat_list_place(song_list_view.selected_entry);
    int next = place < 0 ? 0 : std::clamp(place + delta, 0, count - 1);
    cat_select_entry(cat_list_entry(static_cast<int16_t>(next)));
}

bool cat_search_choose() {
    SongSearch& s = song_search;
    if (!s.open) return false;
    if (s.query.empty()) {
        cat_search_cancel();
        return true;
    }
    if (s.found.empty()) return false;
    show_whole_list(s.opened_top, true);
    return true;
}

void cat_search_cancel() {
    SongSearch& s = song_search;
    if (!s.open) return;
    song_list_view.selected_entry = s.opened_selected;
    show_whole_list(s.opened_top, false);
}

void cat_search_close() {
    if (song_search.open) show_whole_list(song_search.opened_top, true);
}

void cat_search_draw_line() {
    const SongSearch& s = song_search;
    con_set_fg(WHITE);
    con_set_bg(BLUE);
    con_clear_rect(SEARCH_ROW, SEARCH_ROW, PROMPT_COLUMN, LINE_LAST_COLUMN);
    con_put_string_at("Find:", PROMPT_COLUMN, SEARCH_ROW);
    if (!s.query.empty()) {
        char count[16];
        if (s.found.empty())
            std::snprintf(count, sizeof count, "no match");
        else
            std::snprintf(count, sizeof count, "%zu found", s.found.size());
        con_put_string_at(count, static_cast<int16_t>(COUNT_LAST_COLUMN + 1 - std::strlen(count)),
                          SEARCH_ROW);
    }
    con_set_bg(CYAN);
    con_clear_rect(SEARCH_ROW, SEARCH_ROW, FIELD_FIRST_COLUMN, FIELD_LAST_COLUMN);
    std::string cells = query_cells(s.query);
    con_put_string_at(cells.c_str(), FIELD_FIRST_COLUMN, SEARCH_ROW);
    con_put_char_at(CHAR_CARET, static_cast<int16_t>(FIELD_FIRST_COLUMN + cells.size()),
                    SEARCH_ROW);
}
