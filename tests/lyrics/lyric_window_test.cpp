#include <gtest/gtest.h>

#include "lyrics/lyric_fixture.h"
#include "lyrics/lyric_window.h"
#include "platform/mouse.h"
#include "platform/vga.h"
#include "support/cells.h"

namespace {

class LyricWindowTest : public ScreenLyricTest {};

constexpr int WHITE = 15;
constexpr int BLACK = 0;
constexpr int BLUE = 1;

void load_lines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (size_t i = 0; i < lines.size(); ++i) bytes += std::to_string(i * 10) + "\n" + lines[i] + "\n";
    write_file("SONG.lyr", bytes);
    lyr_load_timed("SONG.MOD");
}

std::vector<std::string> numbered(int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back(numbered_line(i));
    return lines;
}

// A row of the window that shows no line: black from column 2 to 77, so
// that no earlier song's words stay on it.
void expect_blank(int row) {
    for (int c = TEXT_COLUMN; c <= LAST_TEXT_COLUMN; ++c)
        EXPECT_TRUE(cell_is_filled(vga_frame(), c, row, BLACK))
            << "row " << row << " column " << c << " is not blank";
}

// The frame around the window is never touched: the rows above and below,
// and the two columns on either side.
void expect_frame_around_untouched() {
    for (int c = 0; c < 80; ++c) {
        EXPECT_TRUE(cell_is_filled(vga_frame(), c, WINDOW_TOP - 1, OLD_PAINT)) << c;
        EXPECT_TRUE(cell_is_filled(vga_frame(), c, WINDOW_BOTTOM + 1, OLD_PAINT)) << c;
    }
    for (int r = WINDOW_TOP; r <= WINDOW_BOTTOM; ++r)
        for (int c : {0, 1, 78, 79}) EXPECT_TRUE(cell_is_filled(vga_frame(), c, r, OLD_PAINT)) << r;
}

void expect_no_bar() {
    for (int r = WINDOW_TOP; r <= WINDOW_BOTTOM; ++r)
        EXPECT_FALSE(row_has_colour(r, BLUE)) << "a line is still marked on row " << r;
}

// One advance, with the pointer hidden for its drawing and shown after it;
// true when the list has ended (the caller then stops the song).
bool advance() {
    EXPECT_EQ(mouse_show_count(), 0);
    bool ended = lyr_advance();
    EXPECT_EQ(mouse_show_count(), 0) << "hides and shows come in pairs";
    return ended;
}

TEST_F(LyricWindowTest, TwentyLinesScrollWhileLinesSevenToThirteenBecomeCurrent) {
    const auto lines = numbered(20);
    load_lines(lines);
    lyr_show_first_page();
    for (int i = 0; i < 13; ++i) expect_line_at(WINDOW_TOP + i, lines[i], WHITE, BLACK, true);
    EXPECT_EQ(lyric_list.current, -1) << "no line is marked on the first page";
    expect_no_bar();

    const struct {
        int16_t scroll_index;
        int bar_row;
    } steps[20] = {
        {7, 15},  {7, 16},  {7, 17},  {7, 18},  {7, 19},  {7, 20},  {7, 21},   // lines 0..6
        {8, 21},  {9, 21},  {10, 21}, {11, 21}, {12, 21}, {13, 21}, {14, 21},  // 7..13 scroll
        {14, 22}, {14, 23}, {14, 24}, {14, 25}, {14, 26}, {14, 27},            // 14..19
    };
    for (int k = 0; k < 20; ++k) {
        SCOPED_TRACE("line " + std::to_string(k) + " current");
        int16_t before = lyric_list.scroll_index;
        EXPECT_FALSE(advance());
        ASSERT_EQ(lyric_list.current, k);
        EXPECT_EQ(lyric_list.scroll_index, steps[k].scroll_index);
        EXPECT_EQ(lyric_list.scroll_base, 7);
        int bar = steps[k].bar_row;
        expect_line_at(bar, lines[k], WHITE, BLUE, true);
        int top = steps[k].scroll_index - 7;
        for (int r = WINDOW_TOP; r <= WINDOW_BOTTOM; ++r)
            if (r != bar) expect_text_at(r, lines[top + r - WINDOW_TOP], WHITE, BLACK);
        // The line before is repainted in full in ordinary colours.
        if (k > 0) expect_line_at(bar - 1, lines[k - 1], WHITE, BLACK, true);
        // A line scrolled in is drawn as it is, on the row the scroll emptied.
        if (lyric_list.scroll_index != before)
            expect_line_at(WINDOW_BOTTOM, lines[k + 6], WHITE, BLACK, false, BLACK);
        expect_frame_around_untouched();
    }

    EXPECT_TRUE(advance()) << "running past the last line ends the list";
    EXPECT_EQ(lyric_list.current, 20);
    expect_line_at(WINDOW_BOTTOM, lines[19], WHITE, BLACK, true);
    expect_no_bar();
}

TEST_F(LyricWindowTest, FourteenLinesEndingWithAMarkerNeverScroll) {
    auto lines = numbered(13);
    lines.push_back(MARKER_ATS);
    load_lines(lines);
    lyr_show_first_page();
    for (int k = 0; k < 13; ++k) {
        SCOPED_TRACE("line " + std::to_string(k) + " current");
        EXPECT_FALSE(advance());
        EXPECT_EQ(lyric_list.scroll_index, 7);
        expect_line_at(WINDOW_TOP + k, lines[k], WHITE, BLUE, true);
        for (int r = WINDOW_TOP; r <= WINDOW_BOTTOM; ++r)
            if (r != WINDOW_TOP + k) expect_text_at(r, lines[r - WINDOW_TOP], WHITE, BLACK);
    }
    EXPECT_TRUE(advance()) << "the marker ends the list";
    EXPECT_EQ(lyric_list.current, 13);
    expect_line_at(WINDOW_BOTTOM, lines[12], WHITE, BLACK, true);
    expect_no_bar();
    expect_frame_around_untouched();
}

TEST_F(LyricWindowTest, MarkersAndShortListsOnTheFirstPage) {
    // Each list's first page comes after a song of 13 lines, whose words
    // must not stay on the rows the shorter list leaves empty.
    const struct {
        const char* what;
        std::vector<std::string> lines;
        int stops_on;  // index of the advance that stops the song
    } cases[] = {
        {"empty list", {}, 0},
        {"marker as line 0", {MARKER_ATS, "Line 01", "Line 02"}, 0},
        {"marker inside the first page", {"Line 00", "Line 01", MARKER_BLOCKS, "Line 03", "Line 04"}, 2},
        {"three lines, no marker", {"Line 00", "Line 01", "Line 02"}, 3},
        {"a marker-like line is ordinary", {"@ END-SONG", "@ end-song @", " @ END-SONG @", MARKER_ATS}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lyric_list = LyricList{};
        paint_old_screen();
        load_lines(numbered(13));
        lyr_show_first_page();
        lyric_list = LyricList{};
        load_lines(c.lines);
        lyr_show_first_page();
        const int n = static_cast<int>(c.lines.size());
        for (int i = 0; i < 13; ++i) {
            if (i < n && !lyr_is_end_marker(c.lines[i].c_str()))
                expect_line_at(WINDOW_TOP + i, c.lines[i], WHITE, BLACK, true);
            else
                expect_blank(WINDOW_TOP + i);
        }
        for (int k = 0; k < c.stops_on; ++k) {
            EXPECT_FALSE(advance());
            expect_line_at(WINDOW_TOP + k, c.lines[k], WHITE, BLUE, true);
        }
        EXPECT_TRUE(advance());
        EXPECT_EQ(lyric_list.current, c.stops_on);
        expect_no_bar();
        // Rows past the list stay blank.
        for (int i = std::max(n, c.stops_on + 1); i < 13; ++i) expect_blank(WINDOW_TOP + i);
        expect_frame_around_untouched();
    }
}

TEST_F(LyricWindowTest, OddSwapBytesCarryOverOnTheFirstPageOnly) {
    const std::vector<std::string> lines = {"A\x80" "B", "CD", "E\x80\x80" "F", "GH"};
    load_lines(lines);
    lyr_show_first_page();
    // The rows past the list are black, though the last line left the
    // colours exchanged.
    for (int r = 19; r <= WINDOW_BOTTOM; ++r) expect_blank(r);
    // Each swap byte takes no cell, so the padded line ends a cell earlier.
    EXPECT_EQ(expect_line_at(15, lines[0], WHITE, BLACK, true, OLD_PAINT), 77);
    // The page's colours were set once: the next lines come out exchanged.
    EXPECT_EQ(expect_line_at(16, lines[1], BLACK, WHITE, true), 78);
    EXPECT_EQ(expect_line_at(17, lines[2], BLACK, WHITE, true, OLD_PAINT), 76);
    expect_line_at(18, lines[3], BLACK, WHITE, true);

    EXPECT_FALSE(advance());
    expect_line_at(15, lines[0], WHITE, BLUE, true, OLD_PAINT);
    EXPECT_FALSE(advance());
    // The bar sets its own colours whatever the line before left.
    expect_line_at(15, lines[0], WHITE, BLACK, true, OLD_PAINT);
    expect_line_at(16, lines[1], WHITE, BLUE, true);
}

TEST_F(LyricWindowTest, ScrolledInLineIsDrawnInOrdinaryColoursAfterASwap) {
    auto lines = numbered(16);
    lines[6] = "odd\x80swap";
    load_lines(lines);
    lyr_show_first_page();
    for (int k = 0; k < 8; ++k) EXPECT_FALSE(advance());
    // Line 7 became current: line 6 was repainted (leaving the colours
    // exchanged), then line 13 scrolled in white on black.
    EXPECT_EQ(lyric_list.scroll_index, 8);
    expect_line_at(WINDOW_BOTTOM, lines[13], WHITE, BLACK, false, BLACK);
    expect_line_at(20, lines[6], WHITE, BLACK, true, OLD_PAINT);
    expect_line_at(21, lines[7], WHITE, BLUE, true);
}

TEST_F(LyricWindowTest, SeventyFiveByteLineKeepsOneTrailingSpace) {
    // Only a split untimed line can be 75 bytes long.
    const std::string a75(75, 'a');
    write_file("SONG.rly", a75 + "b\n");
    lyr_load_raw("SONG.MOD");
    ASSERT_EQ(list_texts(), (std::vector<std::string>{a75, "b"}));
    lyr_show_first_page();
    EXPECT_EQ(expect_line_at(15, a75, WHITE, BLACK, true), 78);
    EXPECT_FALSE(advance());
    EXPECT_EQ(expect_line_at(15, a75, WHITE, BLUE, true), 78);
    expect_frame_around_untouched();
}

}  // namespace
