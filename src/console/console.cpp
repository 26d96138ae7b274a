// Console state, cursor movement and console strings.
#include "console/console.h"

#include "console/glyphs.h"
#include "platform/vga.h"

// Keeps the cursor and the two colours in console_state, and turns strings into glyphs drawn at
// that cursor. con_put_string splits its bytes into codes, con_put_char draws a code and moves the
// cursor on, and the _at forms put the cursor back where it was, so text placed elsewhere does not
// disturb running output.
ConsoleState console_state;
const VideoMode video_modes[VIDEO_MODE_COUNT] = {{"EGA 640x350x16", 80, 21},
                                                 {"VGA 640x480x16", 80, 30}};

namespace {
constexpr uint8_t SWAP_COLOURS = 0x80;
constexpr uint8_t FIRST_LEAD_BYTE = 0xA0;
}  // namespace

const VideoMode& con_mode() {
    int16_t i = console_state.mode_index;
    return (i >= 0 && i < VIDEO_MODE_COUNT) ? video_modes[i] : video_modes[1];
}

bool con_cell_on_screen(int column, int row) {
    const VideoMode& m = con_mode();
    return column >= 0 && row >= 0 && column < m.columns && row < m.rows &&
           (column + 1) * CELL_WIDTH <= VGA_WIDTH && (row + 1) * CELL_HEIGHT <= VGA_HEIGHT;
}

void con_set_fg(int16_t colour) {
    console_state.fg_colour = colour;
}
void con_set_bg(int16_t colour) {
    console_state.bg_colour = colour;
}

void con_goto(int16_t column, int16_t row) {
    console_state.cursor_col = column;
    console_state.cursor_row = row;
}

void con_put_char(uint16_t code) {
    // The glyph is drawn at the cursor, so drawing comes before the move; a code below 256 takes
    // one cell, a higher one two.
    if (code < 256) {
        con_draw_narrow_glyph(code);
        console_state.cursor_col = static_cast<int16_t>(console_state.cursor_col + 1);
    } else {
        con_draw_wide_glyph(code);
        console_state.cursor_col = static_cast<int16_t>(console_state.cursor_col + 2);
    }
    // Wrapping restarts the line at column 0 whatever the overrun, and the
    // last cell of the screen wraps to the top left: nothing ever scrolls.
    const VideoMode& m = con_mode();
    // A wide glyph in column 79 of 80 takes the cursor to 81, and the next line still starts at 0,
    // not 1.
    if (console_state.cursor_col >= m.columns) {
        console_state.cursor_col = 0;
        console_state.cursor_row = static_cast<int16_t>(console_state.cursor_row + 1);
        if (console_state.cursor_row >= m.rows) console_state.cursor_row = 0;
    }
}

void con_put_char_at(uint16_t code, int16_t column, int16_t row) {
    int16_t col0 = console_state.cursor_col;
    int16_t row0 = console_state.cursor_row;
    con_goto(column, row);
    con_put_char(code);
    con_goto(col0, row0);
}

void con_put_string(const char* s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    for (;;) {
        uint8_t b = *p++;
        if (b == 0) return;
        if (b == SWAP_COLOURS) {
            // The exchange is made in console_state itself, so it outlasts the string unless a
            // second 0x80 undoes it.
            int16_t t = console_state.fg_colour;
            console_state.fg_colour = console_state.bg_colour;
            console_state.bg_colour = t;
        } else if (b < FIRST_LEAD_BYTE) {
            con_put_char(b);
        } else {
            uint8_t c = *p++;
            // A lead byte right before the terminator ends the string; the
            // byte behind the terminator belongs to someone else.
            if (c == 0) return;
            // The bytes 0xB0 0xA1 give 0xB0A1. The second byte is not compared with 0x80, so
            // inside a pair that value swaps no colours.
            con_put_char(static_cast<uint16_t>(b << 8 | c));
        }
    }
}

void con_put_string_at(const char* s, int16_t column, int16_t row) {
    int16_t col0 = console_state.cursor_col;
    int16_t row0 = console_state.cursor_row;
    con_goto(column, row);
    con_put_string(s);
    con_goto(col0, row0);
}
