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
extern const VideoMode video_modes[2];

void con_set_fg(int16_t colour);
void con_set_bg(int16_t colour);
void con_goto(int16_t column, int16_t row);
void con_put_char(uint16_t code);
void con_put_char_at(uint16_t code, int16_t column, int16_t row);
void con_put_string(const char* s);
void con_put_string_at(const char* s, int16_t column, int16_t row);
