// The lyric window: rows 15..27, text from column 2, the current line as a
// white-on-blue bar, kept on the seventh row while lines remain below it.
#include "lyrics/lyric_window.h"

#include <cstring>

#include "console/pointer.h"
#include "console/console.h"
#include "console/regions.h"
#include "lyrics/lyric_files.h"

namespace {

constexpr int16_t FIRST_ROW = 15;
constexpr int16_t LAST_ROW = FIRST_ROW + LYRIC_ROWS - 1;
constexpr int16_t TEXT_COLUMN = 2;
constexpr int16_t LAST_COLUMN = TEXT_COLUMN + LYRIC_WIDTH - 1;
constexpr int16_t WHITE = 15;
constexpr int16_t BLACK = 0;
constexpr int16_t BLUE = 1;

// The line padded with spaces to the window's width, so a drawn line also
// wipes what the row showed before.
void fill_to_width(const char* line, char* work) {
    size_t length = std::strlen(line);
    if (length > static_cast<size_t>(LYRIC_WIDTH)) length = LYRIC_WIDTH;
    std::memcpy(work, line, length);
    std::memset(work + length, ' ', LYRIC_WIDTH - length);
    work[LYRIC_WIDTH] = '\0';
}

bool scroll_due() {
    const LyricList& list = lyric_list;
    int16_t incoming = static_cast<int16_t>(list.scroll_index + 6);
    return list.current >= list.scroll_index && incoming < list.line_count &&
           !lyr_is_end_marker(list.lines[incoming]);
}

void scroll_one_line() {
    con_set_fg(WHITE);
    con_set_bg(BLACK);
    con_scroll_up(FIRST_ROW, LAST_ROW, TEXT_COLUMN, LAST_COLUMN, 1);
    // The emptied row is black already, so the line needs no padding.
    con_put_string_at(lyric_list.lines[lyric_list.scroll_index + 6], TEXT_COLUMN, LAST_ROW);
    ++lyric_list.scroll_index;
}

}  // namespace

void lyr_show_first_page() {
    // Colours are set once: a line with an odd number of swap bytes leaves
    // the following lines of the page swapped.
    con_set_fg(WHITE);
    con_set_bg(BLACK);
    char work[LYRIC_WIDTH + 1];
    bool blank_rows = false;
    for (int16_t i = 0; i < LYRIC_ROWS; ++i) {
        if (i >= lyric_list.line_count || lyr_is_end_marker(lyric_list.lines[i])) {
            blank_rows = true;
            continue;
        }
        fill_to_width(lyric_list.lines[i], work);
        con_put_string_at(work, TEXT_COLUMN, static_cast<int16_t>(FIRST_ROW + i));
    }
    if (!blank_rows) return;
    // A row without a line of this song is emptied, in black whatever a
    // swap byte left: it would show the last song's words.
    con_set_fg(WHITE);
    con_set_bg(BLACK);
    for (int16_t i = 0; i < LYRIC_ROWS; ++i) {
        if (i < lyric_list.line_count && !lyr_is_end_marker(lyric_list.lines[i])) continue;
        int16_t row = static_cast<int16_t>(FIRST_ROW + i);
        con_clear_rect(row, row, TEXT_COLUMN, LAST_COLUMN);
    }
}

bool lyr_advance() {
    ptr_hide();
    if (lyric_list.current != -1) lyr_draw_current(WHITE, BLACK);
    ++lyric_list.current;
    if (lyric_list.current >= lyric_list.line_count ||
        lyr_is_end_marker(lyric_list.lines[lyric_list.current])) {
        // Nothing is drawn for the end: the caller stops the song.
        ptr_show();
        return true;
    }
    con_set_fg(WHITE);
    con_set_bg(BLACK);
    if (scroll_due()) scroll_one_line();
    lyr_draw_current(WHITE, BLUE);
    ptr_show();
    return false;
}

void lyr_draw_current(int16_t fg, int16_t bg) {
    const LyricList& list = lyric_list;
    if (list.current < 0 || list.current >= list.line_count) return;
    char work[LYRIC_WIDTH + 1];
    fill_to_width(list.lines[list.current], work);
    con_set_fg(fg);
    con_set_bg(bg);
    int16_t top = static_cast<int16_t>(list.scroll_index - list.scroll_base);
    con_put_string_at(work, TEXT_COLUMN, static_cast<int16_t>(FIRST_ROW + list.current - top));
}

void lyr_redraw_window() {
    con_set_fg(WHITE);
    con_set_bg(BLACK);
    con_clear_rect(FIRST_ROW, LAST_ROW, TEXT_COLUMN, LAST_COLUMN);
    const LyricList& list = lyric_list;
    int16_t top = static_cast<int16_t>(list.scroll_index - list.scroll_base);
    for (int16_t i = 0; i < LYRIC_ROWS; ++i) {
        int32_t line = top + i;
        if (line < 0 || line >= list.line_count || lyr_is_end_marker(list.lines[line])) continue;
        con_put_string_at(list.lines[line], TEXT_COLUMN, static_cast<int16_t>(FIRST_ROW + i));
    }
    if (list.current >= top && list.current < top + LYRIC_ROWS) lyr_draw_current(WHITE, BLUE);
}
