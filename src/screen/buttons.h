// The play screen's buttons, drawn normal (cyan) or pressed (red): a face of
// full blocks two cells wider than the label and three rows high, the label
// in white on its middle row.
#pragma once
#include <cstdint>

void play_draw_button(const char* label, int16_t column, int16_t row);
void play_draw_button_pressed(const char* label, int16_t column, int16_t row);
