// Placeholder until the song list lands.
#include "catalog/song_list.h"

SongListView song_list_view;
void cat_draw_list() {}
void cat_highlight_selected() {}
void cat_unhighlight_selected() {}
void cat_scroll_up_one() {}
void cat_scroll_down_one() {}
void cat_page_up() {}
void cat_page_down() {}
void cat_draw_scrollbar() {}
void cat_select_at(int16_t, int16_t) {}
