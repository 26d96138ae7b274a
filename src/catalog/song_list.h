// The song list panel: ten titles, the highlight and the scroll bar.
#pragma once
#include <cstdint>

constexpr int16_t LIST_ROWS = 10;

struct SongListView {
    int16_t top_entry = 0;
    int16_t selected_entry = 0;
    int16_t thumb_y = 0;
};
extern SongListView song_list_view;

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
