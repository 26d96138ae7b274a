// The fixed layout of the main screen: the double frame with its title bar,
// the blue upper panel with the song list's scroll bar, the channel
// indicators, the volume display, the memory line and the three buttons.
// Drawn once; later steps overwrite earlier ones where cells coincide.
#include "screen/main_screen.h"

#include <cstdio>

#include "console/console.h"
#include "console/regions.h"
#include "screen/buttons.h"
#include "platform/farheap.h"

namespace {

constexpr int16_t LAST_COLUMN = 79;
constexpr int16_t LAST_ROW = 29;
constexpr int16_t SEPARATOR_ROW = 13;
constexpr int16_t LYRIC_JUNCTION_ROW = 22;
constexpr int16_t PANEL_LAST_ROW = 12;

constexpr int16_t BLACK = 0;
constexpr int16_t BLUE = SCR_PANEL_COLOUR;
constexpr int16_t CYAN = 3;
constexpr int16_t MAGENTA = 5;
constexpr int16_t WHITE = 15;

constexpr uint16_t CHAR_TOP_LEFT = 201;
constexpr uint16_t CHAR_TOP_RIGHT = 187;
constexpr uint16_t CHAR_BOTTOM_LEFT = 200;
constexpr uint16_t CHAR_BOTTOM_RIGHT = 188;
constexpr uint16_t CHAR_DOUBLE_HORIZONTAL = 205;
constexpr uint16_t CHAR_DOUBLE_VERTICAL = 186;
constexpr uint16_t CHAR_JUNCTION_LEFT = 199;
constexpr uint16_t CHAR_JUNCTION_RIGHT = 182;
constexpr uint16_t CHAR_SINGLE_HORIZONTAL = 196;
constexpr uint16_t CHAR_UP = 30;
constexpr uint16_t CHAR_DOWN = 31;
constexpr uint16_t CHAR_TRACK = 176;

// A run of one character along a row, from the cursor.
void scr_row_run(uint16_t code, int16_t first_col, int16_t last_col, int16_t row) {
    con_goto(first_col, row);
    for (int16_t col = first_col; col <= last_col; ++col) con_put_char(code);
}

void scr_column_run(uint16_t code, int16_t col, int16_t first_row, int16_t last_row) {
    for (int16_t row = first_row; row <= last_row; ++row) con_put_char_at(code, col, row);
}

void scr_draw_frame() {
    con_set_fg(WHITE);
    con_set_bg(BLUE);
    con_put_char_at(CHAR_TOP_LEFT, 0, 0);
    con_put_char_at(CHAR_TOP_RIGHT, LAST_COLUMN, 0);
    con_put_char_at(CHAR_BOTTOM_LEFT, 0, LAST_ROW);
    con_put_char_at(CHAR_BOTTOM_RIGHT, LAST_COLUMN, LAST_ROW);
    scr_row_run(CHAR_DOUBLE_HORIZONTAL, 1, LAST_COLUMN - 1, 0);
    scr_row_run(CHAR_DOUBLE_HORIZONTAL, 1, LAST_COLUMN - 1, LAST_ROW);
    scr_column_run(CHAR_DOUBLE_VERTICAL, 0, 1, LAST_ROW - 1);
    scr_column_run(CHAR_DOUBLE_VERTICAL, LAST_COLUMN, 1, LAST_ROW - 1);

    con_set_bg(MAGENTA);
    con_put_string_at(SCR_TITLE_TEXT, 2, 0);
    con_put_string_at(SCR_CREDITS_TEXT, 23, 0);

    con_set_bg(BLUE);
    con_put_char_at(CHAR_JUNCTION_LEFT, 0, SEPARATOR_ROW);
    con_put_char_at(CHAR_JUNCTION_RIGHT, LAST_COLUMN, SEPARATOR_ROW);
    con_put_char_at(CHAR_JUNCTION_LEFT, 0, LYRIC_JUNCTION_ROW);
    con_put_char_at(CHAR_JUNCTION_RIGHT, LAST_COLUMN, LYRIC_JUNCTION_ROW);
    scr_row_run(CHAR_SINGLE_HORIZONTAL, 1, LAST_COLUMN - 1, SEPARATOR_ROW);
}

void scr_draw_mixer() {
    con_set_fg(WHITE);
    con_set_bg(BLUE);
    con_put_string_at("Track 1", 57, 2);
    con_put_string_at("Track 2", 57, 3);
    con_put_string_at("Track 3", 57, 4);
    con_put_string_at("Track 4", 57, 5);

    con_set_fg(SCR_NOTE_COLOUR);
    con_set_bg(CYAN);
    scr_column_run(SCR_NOTE_CHAR, 55, 2, 5);

    con_set_fg(WHITE);
    con_set_bg(BLUE);
    con_put_string_at("Volume", 69, 2);

    con_set_fg(WHITE);
    con_set_bg(BLACK);
    con_put_string_at(" 100% ", 69, 3);

    con_set_fg(WHITE);
    con_set_bg(CYAN);
    con_put_char_at(CHAR_UP, 76, 2);
    con_put_char_at(CHAR_DOWN, 76, 3);
}

// The line has room for four digits before the frame; a larger heap than
// DOS ever had shows as 9999K rather than running over the frame.
constexpr unsigned long MEMORY_SHOWN_MAX_KIB = 9999;

void scr_draw_memory_line() {
    char line[40];
    unsigned long kib = static_cast<unsigned long>(farheap_free_bytes() >> 10);
    if (kib > MEMORY_SHOWN_MAX_KIB) kib = MEMORY_SHOWN_MAX_KIB;
    std::snprintf(line, sizeof line, "Memory available = %luK", kib);
    con_set_fg(WHITE);
    con_set_bg(BLUE);
    con_put_string_at(line, 55, 7);
}

}  // namespace

void scr_draw_main() {
    scr_draw_frame();

    con_set_bg(BLUE);
    con_clear_rect(1, PANEL_LAST_ROW, 1, LAST_COLUMN - 1);

    scr_draw_mixer();
    scr_draw_memory_line();

    play_draw_button("Play", 55, 9);
    play_draw_button("Stop", 63, 9);
    play_draw_button("Exit", 71, 9);

    con_set_fg(WHITE);
    con_set_bg(CYAN);
    con_put_char_at(CHAR_UP, 51, 2);
    con_put_char_at(CHAR_DOWN, 51, 11);
    scr_column_run(CHAR_TRACK, 51, 3, 10);
}
