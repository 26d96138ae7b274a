// The song list panel: ten titles from the catalogue, the selected one on a
// black bar, and a scroll bar whose thumb shows where the view stands. The
// list is the whole catalogue, or while a search is open the titles it
// found: each row shows the title at its place in the list.
#include "catalog/song_list.h"

#include <algorithm>

#include "catalog/catalogue.h"
#include "catalog/song_search.h"
#include "console/console.h"
#include "console/regions.h"

// Draws a ten-row window onto the catalogue and moves it. The window's top entry and the selected
// entry live side by side in song_list_view and are independent, so scrolling can leave the
// selection out of view, and its bar is then not drawn. Moves change top_entry before they draw,
// because the drawing works out entries and rows from it.
SongListView song_list_view;

namespace {

constexpr int16_t LIST_FIRST_ROW = 2;
constexpr int16_t LIST_LAST_ROW = LIST_FIRST_ROW + LIST_ROWS - 1;  // 11
constexpr int16_t TITLE_COLUMN = 2;
// The bar and the clickable area end at column 49; clearing and scrolling reach 50, which stops
// short of the scroll bar at 51.
constexpr int16_t BAR_LAST_COLUMN = 49;
constexpr int16_t MOVED_LAST_COLUMN = 50;
constexpr int16_t CLEARED_LAST_ROW = 12;
constexpr int16_t SCROLLBAR_COLUMN = 51;
constexpr int16_t TRACK_FIRST_ROW = 3;
constexpr int16_t TRACK_LAST_ROW = 10;
constexpr int16_t THUMB_LAST_POSITION = 7;

constexpr int16_t WHITE = 15;
constexpr int16_t BLUE = 1;
constexpr int16_t BLACK = 0;
constexpr int16_t CYAN = 3;

constexpr uint16_t CHAR_BLANK = 32;
constexpr uint16_t CHAR_TRACK = 176;
constexpr uint16_t CHAR_THUMB = 254;

// The title at a place in the list, on a row.
void cat_draw_title(int16_t place, int16_t row) {
    con_put_string_at(catalogue.titles[cat_list_entry(place)], TITLE_COLUMN, row);
}

// The selected row drawn as a bar: fill in bar_colour, then the title in
// white on that colour.
void cat_draw_selected_row(int16_t bar_colour) {
    int16_t place = cat_list_place(song_list_view.selected_entry);
    if (place < 0) return;
    int16_t d = static_cast<int16_t>(place - song_list_view.top_entry);
    if (d < 0 || d > LIST_ROWS - 1) return;
    int16_t row = static_cast<int16_t>(d + LIST_FIRST_ROW);
    con_set_fg(bar_colour);
    con_set_bg(bar_colour);
    for (int16_t col = TITLE_COLUMN; col <= BAR_LAST_COLUMN; ++col)
        con_put_char_at(CHAR_BLANK, col, row);
    con_set_fg(WHITE);
    cat_draw_title(place, row);
}

bool cat_selected_in_view() {
    int16_t place = cat_list_place(song_list_view.selected_entry);
    return place >= 0 && song_list_view.top_entry <= place &&
           place <= song_list_view.top_entry + LIST_ROWS - 1;
}

}  // namespace

int16_t cat_list_count() {
    const std::vector<int16_t>* shown = song_list_view.shown;
    return shown ? static_cast<int16_t>(shown->size()) : catalogue.entry_count;
}

int16_t cat_list_entry(int16_t place) {
    const std::vector<int16_t>* shown = song_list_view.shown;
    return shown ? (*shown)[static_cast<size_t>(place)] : place;
}

// The place of an entry in the list; -1 when the list does not hold it.
int16_t cat_list_place(int16_t entry) {
    const std::vector<int16_t>* shown = song_list_view.shown;
    if (!shown) return entry;
    auto it = std::lower_bound(shown->begin(), shown->end(), entry);
    return it != shown->end() && *it == entry ? static_cast<int16_t>(it - shown->begin()) : -1;
}

// After a page move (or the region given back): the rows again, the bar, the thumb.
void cat_redraw_view() {
    con_set_fg(WHITE);
    con_set_bg(BLUE);
    con_clear_rect(LIST_FIRST_ROW, CLEARED_LAST_ROW, TITLE_COLUMN, MOVED_LAST_COLUMN);
    for (int16_t k = 0; k < LIST_ROWS && song_list_view.top_entry + k < cat_list_count(); ++k)
        cat_draw_title(static_cast<int16_t>(song_list_view.top_entry + k),
                       static_cast<int16_t>(LIST_FIRST_ROW + k));
    if (cat_selected_in_view()) cat_highlight_selected();
    cat_draw_scrollbar();
    // The search's line, on the row the clear took.
    if (song_search.open) cat_search_draw_line();
}

// Draws from entry 0 rather than top_entry, which fits a view still at the top, and leaves the
// selection bar to the caller.
void cat_draw_list() {
    con_set_fg(WHITE);
    con_set_bg(BLUE);
    for (int16_t k = 0; k < LIST_ROWS && k < catalogue.entry_count; ++k)
        cat_draw_title(k, static_cast<int16_t>(LIST_FIRST_ROW + k));
    cat_draw_scrollbar();
}

void cat_highlight_selected() { cat_draw_selected_row(BLACK); }

void cat_unhighlight_selected() { cat_draw_selected_row(BLUE); }

void cat_scroll_up_one() {
    con_set_fg(WHITE);
    con_set_bg(BLUE);
    if (song_list_view.top_entry <= 0) return;
    --song_list_view.top_entry;
    con_scroll_down(LIST_FIRST_ROW, LIST_LAST_ROW, TITLE_COLUMN, MOVED_LAST_COLUMN, 1);
    cat_draw_title(song_list_view.top_entry, LIST_FIRST_ROW);
    // The row just uncovered was drawn as a plain title, and it may be the selected one.
    if (cat_selected_in_view()) cat_highlight_selected();
    cat_draw_scrollbar();
}

void cat_scroll_down_one() {
    con_set_fg(WHITE);
    con_set_bg(BLUE);
    if (song_list_view.top_entry + LIST_ROWS >= cat_list_count()) return;
    ++song_list_view.top_entry;
    con_scroll_up(LIST_FIRST_ROW, LIST_LAST_ROW, TITLE_COLUMN, MOVED_LAST_COLUMN, 1);
    cat_draw_title(static_cast<int16_t>(song_list_view.top_entry + LIST_ROWS - 1), LIST_LAST_ROW);
    if (cat_selected_in_view()) cat_highlight_selected();
    cat_draw_scrollbar();
}

void cat_page_up() {
    con_set_fg(WHITE);
    con_set_bg(BLUE);
    if (song_list_view.top_entry == 0) return;
    if (song_list_view.top_entry - LIST_ROWS <= 0)
        song_list_view.top_entry = 0;
    else
        song_list_view.top_entry = static_cast<int16_t>(song_list_view.top_entry - LIST_ROWS);
    cat_redraw_view();
}

void cat_page_down() {
    con_set_fg(WHITE);
    con_set_bg(BLUE);
    int16_t count = cat_list_count();
    if (song_list_view.top_entry == count - LIST_ROWS || count <= LIST_ROWS) return;
    if (song_list_view.top_entry + 2 * LIST_ROWS < count)
        song_list_view.top_entry = static_cast<int16_t>(song_list_view.top_entry + LIST_ROWS);
    else
        song_list_view.top_entry = static_cast<int16_t>(count - LIST_ROWS);
    cat_redraw_view();
}

void cat_draw_scrollbar() {
    con_set_fg(WHITE);
    con_set_bg(CYAN);
    for (int16_t row = TRACK_FIRST_ROW; row <= TRACK_LAST_ROW; ++row)
        con_put_char_at(CHAR_TRACK, SCROLLBAR_COLUMN, row);

    int16_t top = song_list_view.top_entry;
    int16_t count = cat_list_count();
    int16_t p;
    if (top != 0 && top == count - LIST_ROWS)
        p = THUMB_LAST_POSITION;
    else if (top == 0)
        p = 0;
    else
        p = static_cast<int16_t>(top / (count / 6) + 1);  // count is at least 12 here

    con_put_char_at(CHAR_THUMB, SCROLLBAR_COLUMN, static_cast<int16_t>(p + TRACK_FIRST_ROW));
    song_list_view.thumb_y = static_cast<int16_t>(16 * p + 56);
}

void cat_select_at(int16_t column, int16_t row) {
    if (column < TITLE_COLUMN || column > BAR_LAST_COLUMN || row < LIST_FIRST_ROW ||
        row > LIST_LAST_ROW)
        return;
    int16_t place = static_cast<int16_t>(song_list_view.top_entry + row - LIST_FIRST_ROW);
    if (place >= cat_list_count()) return;
    cat_unhighlight_selected();
    song_list_view.selected_entry = cat_list_entry(place);
    cat_highlight_selected();
}

void cat_select_entry(int16_t entry) {
    if (entry < 0 || entry >= catalogue.entry_count) return;
    int16_t place = cat_list_place(entry);
    if (place < 0) return;
    cat_unhighlight_selected();
    song_list_view.selected_entry = entry;
    if (cat_selected_in_view()) {
        cat_highlight_selected();
        return;
    }
    int16_t last_top = static_cast<int16_t>(std::max(cat_list_count() - LIST_ROWS, 0));
    song_list_view.top_entry = place < last_top ? place : last_top;
    cat_redraw_view();
}
