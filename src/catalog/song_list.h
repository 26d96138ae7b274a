// The song list panel: ten titles, the highlight and the scroll bar.
#pragma once
#include <cstdint>
#include <vector>

constexpr int16_t LIST_ROWS = 10;

struct SongListView {
    // The place in the list of the title on the first row: the catalogue
    // entry itself while the whole catalogue is listed.
    int16_t top_entry = 0;
    int16_t selected_entry = 0;  // always a catalogue entry
    int16_t thumb_y = 0;
    // The entries listed, in catalogue order, while a search filters the
    // list (src/catalog/song_search.h); null for the whole catalogue.
    const std::vector<int16_t>* shown = nullptr;
};
extern SongListView song_list_view;

// How many titles the list holds (the catalogue's, or the search's), the
// catalogue entry at a place in it, and an entry's place (-1: not listed).
int16_t cat_list_count();
int16_t cat_list_entry(int16_t place);
int16_t cat_list_place(int16_t entry);

void cat_draw_list();
void cat_highlight_selected();
void cat_unhighlight_selected();
void cat_scroll_up_one();
void cat_scroll_down_one();
void cat_page_up();
void cat_page_down();
void cat_draw_scrollbar();
// The view as it stands: the titles from the top entry, the bar, the thumb.
void cat_redraw_view();
void cat_select_at(int16_t column, int16_t row);
// Selects the entry as a click on its row would, scrolling the list to it
// first when it is out of view.
void cat_select_entry(int16_t entry);
