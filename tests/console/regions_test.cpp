// Clearing and scrolling cell rectangles, checked against the frame as it
// was: every cell either shows a given old cell, is background, or is
// untouched.
#include "console/regions.h"

#include <gtest/gtest.h>

#include <cstring>

#include "console_fixture.h"
#include "platform/idle.h"

namespace {

// Clears and scrolls rectangles of cells in a frame filled with a pixel pattern, then compares the
// result with a copy taken beforehand. A table gives the call to make and, separately, the effect
// to expect once the rectangle is clipped to the grid. One test works out for each of the 80 by 30
// cells whether it must be background, a moved cell or its old self; another checks that cursor
// and colours stay as they were. Single tests cover repeated steps, the background colour used,
// text that is moved, and the marking of the frame.
constexpr int16_t BG = 4;

// Op is the function to call, Effect is what should be seen. They differ at the edges: scrolling
// ten rows up by ten is Op::UP but shows as Effect::CLEAR, and a count of 0 shows as Effect::NONE.
enum class Op { CLEAR, UP, DOWN };
enum class Effect { NONE, CLEAR, UP, DOWN };

// Bounds are inclusive and come rows first, then columns. The second group of numbers is the area
// after clipping, so rows 25 to 40 are expected as 25 to 29. With Effect::NONE those numbers are
// not used.
struct RegionCase {
    const char* name;
    Op op;
    int16_t first_row, last_row, first_col, last_col, count;
    // What the screen must show: inside rows lo..hi, columns lo..hi.
    Effect effect;
    int rows_lo, rows_hi, cols_lo, cols_hi, shift;
};

// Test names say enough; gtest would dump the bytes otherwise.
void PrintTo(const RegionCase& c, std::ostream* os) {
    *os << c.name;
}

// clang-format off
const RegionCase REGION_CASES[] = {
    {"lyric_window_next_line", Op::UP, 15, 27, 2, 77, 1, Effect::UP, 15, 27, 2, 77, 1},
    {"song_list_back_one", Op::DOWN, 2, 11, 2, 50, 1, Effect::DOWN, 2, 11, 2, 50, 1},
    {"song_list_on_one", Op::UP, 2, 11, 2, 50, 1, Effect::UP, 2, 11, 2, 50, 1},
    {"up_three", Op::UP, 15, 27, 2, 77, 3, Effect::UP, 15, 27, 2, 77, 3},
    {"down_four", Op::DOWN, 3, 20, 10, 30, 4, Effect::DOWN, 3, 20, 10, 30, 4},
    {"whole_screen_up", Op::UP, 0, 29, 0, 79, 1, Effect::UP, 0, 29, 0, 79, 1},
    {"whole_screen_down", Op::DOWN, 0, 29, 0, 79, 1, Effect::DOWN, 0, 29, 0, 79, 1},
    {"count_zero", Op::UP, 2, 11, 2, 50, 0, Effect::NONE, 0, 0, 0, 0, 0},
    {"count_negative", Op::DOWN, 2, 11, 2, 50, -5, Effect::NONE, 0, 0, 0, 0, 0},
    {"one_row_up_only_clears", Op::UP, 9, 9, 0, 79, 1, Effect::CLEAR, 9, 9, 0, 79, 0},
    {"one_cell_down_only_clears", Op::DOWN, 9, 9, 3, 3, 2, Effect::CLEAR, 9, 9, 3, 3, 0},
    {"count_past_height_clears_all", Op::UP, 2, 11, 2, 50, 10, Effect::CLEAR, 2, 11, 2, 50, 0},
    {"largest_count", Op::DOWN, 0, 29, 0, 79, 32767, Effect::CLEAR, 0, 29, 0, 79, 0},
    {"up_clipped_to_grid", Op::UP, 25, 40, 70, 90, 1, Effect::UP, 25, 29, 70, 79, 1},
    {"down_clipped_to_grid", Op::DOWN, -5, 3, -3, 10, 1, Effect::DOWN, 0, 3, 0, 10, 1},
    {"up_below_grid", Op::UP, 30, 40, 0, 79, 1, Effect::NONE, 0, 0, 0, 0, 0},
    {"down_above_grid", Op::DOWN, -10, -1, 0, 79, 1, Effect::NONE, 0, 0, 0, 0, 0},
    {"up_right_of_grid", Op::UP, 0, 29, 80, 100, 1, Effect::NONE, 0, 0, 0, 0, 0},
    {"down_left_of_grid", Op::DOWN, 0, 29, -9, -1, 1, Effect::NONE, 0, 0, 0, 0, 0},
    // Rows given the wrong way round: no row is copied, the vacated row is
    // still cleared, as one step does for any rectangle.
    {"up_rows_reversed", Op::UP, 12, 5, 0, 79, 1, Effect::CLEAR, 5, 5, 0, 79, 0},
    {"down_rows_reversed", Op::DOWN, 12, 5, 0, 79, 1, Effect::CLEAR, 12, 12, 0, 79, 0},
    {"up_columns_reversed", Op::UP, 2, 11, 50, 2, 1, Effect::NONE, 0, 0, 0, 0, 0},
    {"clear_main_screen_panel", Op::CLEAR, 1, 12, 1, 78, 0, Effect::CLEAR, 1, 12, 1, 78, 0},
    {"clear_song_list", Op::CLEAR, 2, 12, 2, 50, 0, Effect::CLEAR, 2, 12, 2, 50, 0},
    {"clear_one_cell", Op::CLEAR, 29, 29, 79, 79, 0, Effect::CLEAR, 29, 29, 79, 79, 0},
    {"clear_rows_reversed", Op::CLEAR, 12, 1, 1, 78, 0, Effect::NONE, 0, 0, 0, 0, 0},
    {"clear_columns_reversed", Op::CLEAR, 1, 12, 78, 1, 0, Effect::NONE, 0, 0, 0, 0, 0},
    {"clear_beyond_grid", Op::CLEAR, -5, 100, -5, 100, 0, Effect::CLEAR, 0, 29, 0, 79, 0},
    {"clear_below_grid", Op::CLEAR, 30, 31, 0, 79, 0, Effect::NONE, 0, 0, 0, 0, 0},
};
// clang-format on

// A colour for every pixel, so that no two cells look alike.
uint8_t pattern_colour(int x, int y) {
    // Unsigned arithmetic makes the overflow well defined. The shift brings higher bits down into
    // the four that % 16 keeps, so the result is a valid colour from 0 to 15; pixel (1, 0), for
    // example, gets 10.
    uint32_t h = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u);
    return static_cast<uint8_t>((h ^ (h >> 13)) % 16);
}

class RegionTest : public ConsoleTest {
   protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        for (int y = 0; y < VGA_HEIGHT; ++y)
            for (int x = 0; x < VGA_WIDTH; ++x)
                vga_frame()[y * VGA_WIDTH + x] = pattern_colour(x, y);
        // The copy must be taken after the pattern is painted and before a test draws, since it is
        // the reference for all later comparisons.
        before.assign(vga_frame(), vga_frame() + VGA_WIDTH * VGA_HEIGHT);
        con_set_fg(15);
        con_set_bg(BG);
    }
    // Cell (col, row) now shows what cell (from_col, from_row) showed before.
    bool shows_old(int col, int row, int from_col, int from_row) const {
        // A cell is 8 pixels wide and 16 lines high with one byte per pixel, so it is compared as
        // 16 pieces of 8 bytes, each a full screen width after the one before.
        for (int line = 0; line < 16; ++line)
            if (std::memcmp(vga_frame() + (row * 16 + line) * VGA_WIDTH + col * 8,
                            &before[(from_row * 16 + line) * VGA_WIDTH + from_col * 8], 8) != 0)
                return false;
        return true;
    }
    // Also used to put the frame back when a test wants to start a second time from the same
    // picture.
    std::vector<uint8_t> before;
};

// The count is ignored for Op::CLEAR, which is why those rows of the table carry 0.
void run(const RegionCase& c) {
    switch (c.op) {
        case Op::CLEAR:
            con_clear_rect(c.first_row, c.last_row, c.first_col, c.last_col);
            break;
        case Op::UP:
            con_scroll_up(c.first_row, c.last_row, c.first_col, c.last_col, c.count);
            break;
        case Op::DOWN:
            con_scroll_down(c.first_row, c.last_row, c.first_col, c.last_col, c.count);
            break;
    }
}

class RegionCaseTest : public RegionTest, public ::testing::WithParamInterface<RegionCase> {};

// Cells outside the area keep from equal to their own row, so the same comparison also proves that
// they were not touched. The test stops at the first wrong cell.
TEST_P(RegionCaseTest, EveryCellShowsWhatTheOperationLeaves) {
    const RegionCase& c = GetParam();
    run(c);
    for (int row = 0; row < 30; ++row)
        for (int col = 0; col < 80; ++col) {
            bool inside = c.effect != Effect::NONE && row >= c.rows_lo && row <= c.rows_hi &&
                          col >= c.cols_lo && col <= c.cols_hi;
            int from = row;
            if (inside && c.effect == Effect::UP) from = row + c.shift;
            if (inside && c.effect == Effect::DOWN) from = row - c.shift;
            // A row whose source lies outside the area has nothing to show and must be background.
            // In the case up_three, rows 15 to 27, row 24 shows old row 27, but row 25 would need
            // row 28 and is cleared.
            bool vacated =
                inside && (c.effect == Effect::CLEAR || from < c.rows_lo || from > c.rows_hi);
            if (vacated)
                ASSERT_TRUE(cell_is_filled(vga_frame(), col, row, BG))
                    << "cell " << col << "," << row << " should be background";
            else
                ASSERT_TRUE(shows_old(col, row, col, from))
                    << "cell " << col << "," << row << " should show old cell " << col << ","
                    << from;
        }
}

TEST_P(RegionCaseTest, CursorAndColoursStayPut) {
    con_goto(17, 3);
    run(GetParam());
    EXPECT_EQ(console_state.cursor_col, 17);
    EXPECT_EQ(console_state.cursor_row, 3);
    EXPECT_EQ(console_state.fg_colour, 15);
    EXPECT_EQ(console_state.bg_colour, BG);
}

INSTANTIATE_TEST_SUITE_P(Regions, RegionCaseTest, ::testing::ValuesIn(REGION_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegionTest, CountTwoEqualsTwoStepsOfOne) {
    // The two rectangles share no rows, so the upward and the downward scroll can be tested in one
    // frame without disturbing each other.
    con_scroll_up(15, 27, 2, 77, 2);
    con_scroll_down(2, 11, 2, 50, 2);
    std::vector<uint8_t> by_two(vga_frame(), vga_frame() + VGA_WIDTH * VGA_HEIGHT);
    std::memcpy(vga_frame(), before.data(), before.size());
    con_scroll_up(15, 27, 2, 77, 1);
    con_scroll_up(15, 27, 2, 77, 1);
    con_scroll_down(2, 11, 2, 50, 1);
    con_scroll_down(2, 11, 2, 50, 1);
    EXPECT_TRUE(std::memcmp(by_two.data(), vga_frame(), by_two.size()) == 0);
    // Without this, scroll functions that did nothing at all would pass the comparison above.
    EXPECT_FALSE(std::memcmp(before.data(), vga_frame(), before.size()) == 0);
}

TEST_F(RegionTest, ClearColourIsTheBackgroundAtTheTimeOfTheCall) {
    con_clear_rect(1, 12, 1, 78);
    // Changing the colour must not repaint what was already cleared, so cell (1, 1) still has the
    // old one.
    con_set_bg(2);
    EXPECT_TRUE(cell_is_filled(vga_frame(), 1, 1, BG));
    // A later scroll vacates its row in the new background; the rest keeps
    // the old one.
    con_scroll_up(1, 12, 1, 78, 1);
    // Row 11 now holds what was row 12, cleared in the old colour; row 12 is the vacated row and
    // takes colour 2.
    EXPECT_TRUE(cell_is_filled(vga_frame(), 40, 11, BG));
    EXPECT_TRUE(cell_is_filled(vga_frame(), 40, 12, 2));
}

TEST_F(RegionTest, BackgroundUsesItsLowFourBits) {
    // The low four bits of 0x13 are 3. Scrolling rows 5 and 6 down by one vacates row 5, so
    // clearing and scrolling are both checked for the mask.
    con_set_bg(0x13);
    con_clear_rect(0, 0, 0, 0);
    con_scroll_down(5, 6, 0, 0, 1);
    EXPECT_TRUE(cell_is_filled(vga_frame(), 0, 0, 3));
    EXPECT_TRUE(cell_is_filled(vga_frame(), 0, 5, 3));
}

TEST_F(RegionTest, TextDrawnThenScrolledStillMatchesTheFont) {
    con_set_fg(15);
    con_set_bg(0);
    con_put_string_at("Cantovo \xD6\xD0\xCE\xC4", 2, 16);
    // The text on row 16 moves to row 15, the top row of the area. Its eight narrow cells start at
    // column 2, which puts the wide glyphs at 10 and 12.
    con_scroll_up(15, 27, 2, 77, 1);
    std::string why;
    EXPECT_TRUE(cell_shows(vga_frame(), fonts, 2, 15, 'C', 15, 0, &why)) << why;
    EXPECT_TRUE(cell_shows(vga_frame(), fonts, 10, 15, 0xD6D0, 15, 0, &why)) << why;
    EXPECT_TRUE(cell_shows(vga_frame(), fonts, 12, 15, 0xCEC4, 15, 0, &why)) << why;
}

TEST_F(RegionTest, EachOperationMarksTheFrameChanged) {
    // Uses up a change still pending from the setup, so that the count taken next is a clean
    // starting point.
    platform_idle();
    int presents = headless_present_count();
    con_clear_rect(0, 0, 0, 0);
    // Each operation gets its own idle call. With a single one at the end, one marked change could
    // hide that the other operations had not marked the frame.
    platform_idle();
    con_scroll_up(0, 1, 0, 0, 1);
    platform_idle();
    con_scroll_down(0, 1, 0, 0, 1);
    platform_idle();
    EXPECT_EQ(headless_present_count(), presents + 3);
}

}  // namespace
