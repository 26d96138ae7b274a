/*
 * Opens a headless console on fixture fonts for the window tests and compares drawn rows with the
 * frame, cell by cell. The font files must exist before the console opens, and the old paint goes
 * on last, so that checks can tell redrawn cells from untouched ones.
 */
#include "lyrics/lyric_fixture.h"

#include <algorithm>
#include <filesystem>

#include "console/console.h"
#include "console/glyphs.h"
#include "console/regions.h"
#include "platform/mouse.h"
#include "platform/vga.h"
#include "support/cells.h"
#include "support/font_fixture.h"

void ScreenLyricTest::SetUp() {
    LyricTest::SetUp();
    write_font_files(fixture_asc_font(), fixture_gb_font());
    open_screen_machine();
}

void open_screen_machine() {
    console_fresh_start();
    // A failed ASSERT leaves this function alone; the caller carries on.
    ASSERT_EQ(con_open(1), 0);
    tick_install();
    headless_set_tick_limit(100000);
    mouse_reset();
    mouse_show();
    paint_old_screen();
}

void paint_old_screen() {
    con_set_bg(OLD_PAINT);
    con_clear_rect(WINDOW_TOP - 1, WINDOW_BOTTOM + 1, 0, 79);
}

namespace {
const FontBytes& fonts() {
    static const FontBytes f = fixture_fonts();
    return f;
}
}  // namespace

int expect_line_at(int row, const std::string& line, int fg, int bg, bool padded,
                   int after_colour) {
    std::string drawn = line;
    // Swap bytes count towards the 76 but take no cell, so one of them makes the line end at
    // column 77 instead of 78.
    if (padded) drawn.resize(76, ' ');
    int col = TEXT_COLUMN;
    for (unsigned char b : drawn) {
        if (b == 0x80) {
            // The exchange lasts until the next 0x80 or the end of the line.
            std::swap(fg, bg);
            continue;
        }
        std::string why;
        EXPECT_TRUE(cell_shows(vga_frame(), fonts(), col, row, b, fg, bg, &why))
            << "line \"" << line << "\" on row " << row << ": " << why;
        ++col;
    }
    if (after_colour >= 0) {
        for (int c = col; c <= LAST_TEXT_COLUMN; ++c)
            EXPECT_TRUE(cell_is_filled(vga_frame(), c, row, after_colour))
                << "row " << row << " column " << c << " should be colour " << after_colour;
    }
    return col;
}

void expect_text_at(int row, const std::string& line, int fg, int bg) {
    expect_line_at(row, line, fg, bg, false);
}

bool row_has_colour(int row, int colour) {
    const uint8_t* frame = vga_frame();
    // Cells are 8 by 16 pixels: row 15 covers y 240 to 255.
    for (int y = row * 16; y < row * 16 + 16; ++y)
        for (int x = TEXT_COLUMN * 8; x < (LAST_TEXT_COLUMN + 1) * 8; ++x)
            if (frame[y * VGA_WIDTH + x] == colour) return true;
    return false;
}

std::vector<std::string> folder_entries() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("."))
        names.push_back(e.path().filename());
    // Directory iteration has no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}
