// Placeholder until the console lands.
#include "console/console.h"

ConsoleState console_state;
const VideoMode video_modes[2] = {{"EGA 640x350x16", 80, 21}, {"VGA 640x480x16", 80, 30}};
void con_set_fg(int16_t c) { console_state.fg_colour = c; }
void con_set_bg(int16_t c) { console_state.bg_colour = c; }
void con_goto(int16_t c, int16_t r) { console_state.cursor_col = c; console_state.cursor_row = r; }
void con_put_char(uint16_t) {}
void con_put_char_at(uint16_t, int16_t, int16_t) {}
void con_put_string(const char*) {}
void con_put_string_at(const char*, int16_t, int16_t) {}
