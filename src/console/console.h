// The text console over the 640x480 graphics screen: 80x30 cells, colours,
// console strings (GB2312 pairs, single bytes, 0x80 exchanging the colours).
#pragma once
#include <cstdint>

struct ConsoleState {
    int16_t cursor_col = 0;
    int16_t cursor_row = 0;
    int16_t fg_colour = 0;
    int16_t bg_colour = 0;
    int16_t mode_index = 1;
};
extern ConsoleState console_state;

struct VideoMode {
    const char* name;
    int16_t columns;
    int16_t rows;
};
constexpr int VIDEO_MODE_COUNT = 2;
extern const VideoMode video_modes[VIDEO_MODE_COUNT];

// Width and height of one cell in pixels.
constexpr int CELL_WIDTH = 8;
constexpr int CELL_HEIGHT = 16;

void con_set_fg(int16_t colour);
void con_set_bg(int16_t colour);
void con_goto(int16_t column, int16_t row);
void con_put_char(uint16_t code);
void con_put_char_at(uint16_t code, int16_t column, int16_t row);
void con_put_string(const char* s);
void con_put_string_at(const char* s, int16_t column, int16_t row);

// The entry of the video mode table in use (entry 1 should mode_index ever
// hold something outside the table).
const VideoMode& con_mode();
// True when (column, row) is a cell of the current grid that also lies on the
// 640x480 frame; drawing elsewhere is dropped.
bool con_cell_on_screen(int column, int row);
