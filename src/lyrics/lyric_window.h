// The lyric window: rows 15..27 of the main screen, the current line as a bar.
#pragma once
#include <cstdint>

constexpr int16_t LYRIC_ROWS = 13;
constexpr int16_t LYRIC_WIDTH = 76;

void lyr_show_first_page();
// The next line current, drawn with the pointer hidden. True when the list
// has ended instead (past its last line, or onto an end marker): nothing is
// drawn, and the caller stops the song, the pointer still hidden.
bool lyr_advance();
void lyr_draw_current(int16_t fg, int16_t bg);
// Draws the window again as the song stands (after something covered it).
void lyr_redraw_window();
