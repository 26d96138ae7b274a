// Placeholder until the lyric window lands.
#include "lyrics/lyric_window.h"

void lyr_show_first_page() {}
void lyr_advance() {}
void lyr_draw_current(int16_t, int16_t) {}
