// Placeholder until region clear and scroll land.
#include "console/regions.h"

void con_clear_rect(int16_t, int16_t, int16_t, int16_t) {}
void con_scroll_up(int16_t, int16_t, int16_t, int16_t, int16_t) {}
void con_scroll_down(int16_t, int16_t, int16_t, int16_t, int16_t) {}
