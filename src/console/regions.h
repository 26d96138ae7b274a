// Clearing and scrolling rectangles of cells (bounds inclusive).
#pragma once
#include <cstdint>

void con_clear_rect(int16_t first_row, int16_t last_row, int16_t first_col, int16_t last_col);
void con_scroll_up(int16_t first_row, int16_t last_row, int16_t first_col, int16_t last_col,
                   int16_t count);
void con_scroll_down(int16_t first_row, int16_t last_row, int16_t first_col, int16_t last_col,
                     int16_t count);
