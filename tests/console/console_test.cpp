// Console strings, characters and the cursor, checked cell by cell against
// the font bytes.
#include <gtest/gtest.h>

#include "console_fixture.h"
#include "platform/idle.h"

namespace {

// Draws text through the console calls and compares the VGA frame with the font bytes, cell by
// cell. Two tables, one of byte strings and one of character codes, feed parameterised tests; each
// row gives the input, the glyphs expected and the cursor afterwards. Both tables run once through
// the call that draws at the cursor and moves it, and once through the call that takes a position
// and must leave the cursor alone. The shared checker also demands that cells outside the expected
// glyphs stay unchanged. Single tests then cover positions off the grid, colour masking, marking
// the frame as changed, and text in the fonts made by the build.
constexpr int16_t FG = 14;
constexpr int16_t BG = 1;

// One expected glyph with its top left cell. The code decides the width: below 256 it takes one
// cell, from 256 up it takes two, so 0xD6D0 at column 20 covers columns 20 and 21.
struct Drawn {
    uint16_t code;
    int col;
    int row;
    int fg;
    int bg;
    bool blank = false;  // a glyph outside the font: background only
};

// The end colours are stored apart from FG and BG because byte 0x80 exchanges the two and an odd
// number of exchanges leaves them swapped. The bytes reach the console through c_str(), so a case
// cannot hold a zero byte in the middle.
struct StringCase {
    const char* name;
    std::string bytes;
    int16_t col, row;
    std::vector<Drawn> drawn;
    int16_t end_col, end_row;
    int16_t end_fg, end_bg;
};

// Test names say enough; gtest would dump the bytes otherwise.
void PrintTo(const StringCase& c, std::ostream* os) {
    *os << c.name;
}

// clang-format off
const StringCase STRING_CASES[] = {
    {"empty", "", 10, 10, {}, 10, 10, FG, BG},
    {"plain", "Hi", 5, 3, {{'H', 5, 3, FG, BG}, {'i', 6, 3, FG, BG}}, 7, 3, FG, BG},
    {"swap_twice", "\x80" "A" "\x80" "B", 0, 0,
     {{'A', 0, 0, BG, FG}, {'B', 1, 0, FG, BG}}, 2, 0, FG, BG},
    {"swap_once_stays", "\x80" "A", 0, 0, {{'A', 0, 0, BG, FG}}, 1, 0, BG, FG},
    {"gb_pair", "\xD6\xD0", 20, 7, {{0xD6D0, 20, 7, FG, BG}}, 22, 7, FG, BG},
    {"c4_starts_pair", "\xC4" "A", 40, 8, {{0xC441, 40, 8, FG, BG}}, 42, 8, FG, BG},
    {"swap_byte_as_second_byte", "\xB0\x80", 9, 9, {{0xB080, 9, 9, FG, BG}}, 11, 9, FG, BG},
    {"wide_at_78", "\xB0\xA1", 78, 4, {{0xB0A1, 78, 4, FG, BG}}, 0, 5, FG, BG},
    {"wide_at_79_left_half_only", "\xB0\xA1", 79, 4, {{0xB0A1, 79, 4, FG, BG}}, 0, 5, FG, BG},
    {"last_cell_wraps_to_top", "Z", 79, 29, {{'Z', 79, 29, FG, BG}}, 0, 0, FG, BG},
    {"wide_in_last_cell_wraps_to_top", "\xD6\xD0", 79, 29, {{0xD6D0, 79, 29, FG, BG}}, 0, 0, FG,
     BG},
    {"wrap_mid_string", "ABC", 78, 4,
     {{'A', 78, 4, FG, BG}, {'B', 79, 4, FG, BG}, {'C', 0, 5, FG, BG}}, 1, 5, FG, BG},
    {"lone_lead_byte_at_end", "A\xB0", 3, 3, {{'A', 3, 3, FG, BG}}, 4, 3, FG, BG},
    {"lone_lead_byte_only", "\xFF", 3, 3, {}, 3, 3, FG, BG},
    {"single_bytes_81_to_9f", "\x81\x9F\x7F", 60, 20,
     {{0x81, 60, 20, FG, BG}, {0x9F, 61, 20, FG, BG}, {0x7F, 62, 20, FG, BG}}, 63, 20, FG, BG},
    {"lead_a0_is_blank", "\xA0\xA1", 30, 2, {{0xA0A1, 30, 2, FG, BG, true}}, 32, 2, FG, BG},
    {"mixed_latin_and_gb2312", "Cantovo \xD6\xD0\xCE\xC4", 2, 15,
     {{'C', 2, 15, FG, BG}, {'a', 3, 15, FG, BG}, {'n', 4, 15, FG, BG}, {'t', 5, 15, FG, BG},
      {'o', 6, 15, FG, BG}, {'v', 7, 15, FG, BG}, {'o', 8, 15, FG, BG}, {' ', 9, 15, FG, BG},
      {0xD6D0, 10, 15, FG, BG}, {0xCEC4, 12, 15, FG, BG}},
     14, 15, FG, BG},
};
// clang-format on

std::vector<Cell> cells_of(const std::vector<Drawn>& drawn) {
    // Turns glyphs into the cells they may touch. A wide glyph at column 79 yields just (79, row),
    // because its right half would be column 80, which does not exist.
    std::vector<Cell> cells;
    for (const Drawn& d : drawn) {
        cells.push_back({d.col, d.row});
        if (d.code >= 256 && d.col + 1 < 80) cells.push_back({d.col + 1, d.row});
    }
    return cells;
}

// Checks in two directions: the listed glyphs must be there, and nothing else may have changed.
// Either half alone would miss a fault, such as a correct glyph with a stray second one beside it.
void expect_drawn(const std::vector<Drawn>& drawn, const FontBytes& fonts) {
    for (const Drawn& d : drawn) {
        // There are no font bytes to compare for such a code, so both cells must be plain
        // background. This branch does not clip at column 79, so a blank entry has to be a wide
        // code starting at column 78 or further left.
        if (d.blank) {
            EXPECT_TRUE(cell_is_filled(vga_frame(), d.col, d.row, d.bg)) << d.col << "," << d.row;
            EXPECT_TRUE(cell_is_filled(vga_frame(), d.col + 1, d.row, d.bg));
            continue;
        }
        std::string why;
        EXPECT_TRUE(cell_shows(vga_frame(), fonts, d.col, d.row, d.code, d.fg, d.bg, &why)) << why;
    }
    EXPECT_EQ(first_changed_cell_outside(cells_of(drawn)), "");
}

// Both tests below run for each row of STRING_CASES, so a new row must hold for drawing at the
// cursor and at a given position alike.
class ConsoleStringTest : public ConsoleTest, public ::testing::WithParamInterface<StringCase> {};

// A glyph that reaches or passes column 80 sends the cursor to column 0 of the next row, and the
// excess is dropped: a wide glyph at 78 and one at 79 both end at (0, 5) when started on row 4.
// From row 29 the next row is 0.
TEST_P(ConsoleStringTest, DrawsFromTheCursorAndLeavesItBehindTheText) {
    const StringCase& c = GetParam();
    // The colours are set again for each case because a string with 0x80 in it may change them.
    con_set_fg(FG);
    con_set_bg(BG);
    con_goto(c.col, c.row);
    con_put_string(c.bytes.c_str());
    expect_drawn(c.drawn, fonts);
    EXPECT_EQ(console_state.cursor_col, c.end_col);
    EXPECT_EQ(console_state.cursor_row, c.end_row);
    EXPECT_EQ(console_state.fg_colour, c.end_fg);
    EXPECT_EQ(console_state.bg_colour, c.end_bg);
}

TEST_P(ConsoleStringTest, AtPositionDrawsTheSameAndKeepsTheCursor) {
    const StringCase& c = GetParam();
    con_set_fg(FG);
    con_set_bg(BG);
    // No case starts or ends at (33, 22), so a cursor that was moved and not put back would show.
    con_goto(33, 22);
    con_put_string_at(c.bytes.c_str(), c.col, c.row);
    expect_drawn(c.drawn, fonts);
    EXPECT_EQ(console_state.cursor_col, 33);
    EXPECT_EQ(console_state.cursor_row, 22);
    // Colour exchanges made by the string stay in force.
    EXPECT_EQ(console_state.fg_colour, c.end_fg);
    EXPECT_EQ(console_state.bg_colour, c.end_bg);
}

// The case name becomes part of the test name, so it must be unique in its table and free of
// spaces and hyphens, or gtest refuses it.
INSTANTIATE_TEST_SUITE_P(Strings, ConsoleStringTest, ::testing::ValuesIn(STRING_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, StringIsNotReadPastItsTerminator) {
    // The lead byte is the last byte of an exactly sized heap block: reading
    // behind the terminator would run past it (and the sanitizers see that).
    auto* s = new char[3]{'A', '\xB0', '\0'};
    con_set_fg(FG);
    con_set_bg(BG);
    con_put_string_at(s, 0, 0);
    // The string can go before the checks, since they look at the frame alone. The lone lead byte
    // must draw nothing, which leaves (0, 0) as the one changed cell.
    delete[] s;
    std::string why;
    EXPECT_TRUE(cell_shows(vga_frame(), fonts, 0, 0, 'A', FG, BG, &why)) << why;
    EXPECT_EQ(first_changed_cell_outside({{0, 0}}), "");
}

// Here the width follows from the value of the code, not from a lead byte: 0xC4 passed as a code
// is one cell, while the same byte inside a string starts a pair.
struct CharCase {
    const char* name;
    uint16_t code;
    int16_t col, row;
    std::vector<Drawn> drawn;
    int16_t end_col, end_row;
};

// Test names say enough; gtest would dump the bytes otherwise.
void PrintTo(const CharCase& c, std::ostream* os) {
    *os << c.name;
}

// clang-format off
const CharCase CHAR_CASES[] = {
    {"letter", 'A', 5, 5, {{'A', 5, 5, FG, BG}}, 6, 5},
    {"code_c4_is_one_cell", 0xC4, 10, 2, {{0xC4, 10, 2, FG, BG}}, 11, 2},
    {"code_ff_is_one_cell", 0xFF, 0, 29, {{0xFF, 0, 29, FG, BG}}, 1, 29},
    {"code_0_is_glyph_0", 0x00, 1, 1, {{0x00, 1, 1, FG, BG}}, 2, 1},
    {"wide_fills_two_cells", 0xB0A1, 40, 10, {{0xB0A1, 40, 10, FG, BG}}, 42, 10},
    {"wide_at_78_of_last_row", 0xB0A1, 78, 29, {{0xB0A1, 78, 29, FG, BG}}, 0, 0},
    {"wide_at_79", 0xCEC4, 79, 12, {{0xCEC4, 79, 12, FG, BG}}, 0, 13},
    {"last_cell", 'x', 79, 29, {{'x', 79, 29, FG, BG}}, 0, 0},
    {"code_256_is_wide_and_blank", 0x0100, 7, 7, {{0x0100, 7, 7, FG, BG, true}}, 9, 7},
};
// clang-format on

class ConsoleCharTest : public ConsoleTest, public ::testing::WithParamInterface<CharCase> {};

// A blank glyph advances like a drawn one: code 0x0100 at column 7 leaves the cursor at column 9.
TEST_P(ConsoleCharTest, PutCharDrawsAndAdvances) {
    const CharCase& c = GetParam();
    con_set_fg(FG);
    con_set_bg(BG);
    con_goto(c.col, c.row);
    con_put_char(c.code);
    expect_drawn(c.drawn, fonts);
    EXPECT_EQ(console_state.cursor_col, c.end_col);
    EXPECT_EQ(console_state.cursor_row, c.end_row);
}

TEST_P(ConsoleCharTest, PutCharAtKeepsTheCursor) {
    const CharCase& c = GetParam();
    con_set_fg(FG);
    con_set_bg(BG);
    // The parked cursor lies off the grid on purpose. It must come back as -3 and 44, so saving
    // and restoring may not clamp it.
    con_goto(-3, 44);
    con_put_char_at(c.code, c.col, c.row);
    expect_drawn(c.drawn, fonts);
    EXPECT_EQ(console_state.cursor_col, -3);
    EXPECT_EQ(console_state.cursor_row, 44);
}

INSTANTIATE_TEST_SUITE_P(Chars, ConsoleCharTest, ::testing::ValuesIn(CHAR_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, SetColoursAndGotoOnlyStoreTheirValues) {
    con_set_fg(3);
    con_set_bg(12);
    // Neither value is on the 80 by 30 grid; both must be kept as given, because range checks
    // belong to drawing and not to con_goto.
    con_goto(-7, 300);
    EXPECT_EQ(console_state.fg_colour, 3);
    EXPECT_EQ(console_state.bg_colour, 12);
    EXPECT_EQ(console_state.cursor_col, -7);
    EXPECT_EQ(console_state.cursor_row, 300);
    EXPECT_EQ(first_changed_cell_outside({}), "");
}

// Start and end of the cursor for one narrow character, which adds 1 to the column before the wrap
// rule is applied.
struct OffGridCase {
    int16_t col, row;
    int16_t end_col, end_row;
};

TEST_F(ConsoleTest, PositionsOffTheGridDrawNothingAndFollowTheWrapRule) {
    // The cursor moves as in the grid (16-bit columns wrap like the
    // original's), and only a column at or past the last one wraps.
    // clang-format off
    const OffGridCase cases[] = {
        {-1, 0, 0, 0},      {80, 0, 0, 1},        {0, 30, 1, 30},
        {0, -1, 1, -1},     {100, 3, 0, 4},       {79, 40, 0, 0},
        {32767, 5, -32768, 5}, {-32768, -32768, -32767, -32768},
    };
    // clang-format on
    con_set_fg(FG);
    con_set_bg(BG);
    for (const OffGridCase& c : cases) {
        // Each case sets its own start, so the cases do not depend on each other. From (79, 40)
        // column 80 wraps to 0 and row 41 to 0; from (0, 30) the column becomes 1, no wrap
        // happens, and row 30 stays although it is off the grid.
        con_goto(c.col, c.row);
        con_put_char('A');
        EXPECT_EQ(console_state.cursor_col, c.end_col) << c.col << "," << c.row;
        EXPECT_EQ(console_state.cursor_row, c.end_row) << c.col << "," << c.row;
    }
    // The first case drew into (-1, 0) only; none reached the grid.
    EXPECT_EQ(first_changed_cell_outside({}), "");
}

TEST_F(ConsoleTest, StringsAndWideGlyphsOffTheGridDrawNothing) {
    // The string is five cells wide, so from column -100 it ends well before column 0, and from
    // the rows off the grid it never reaches column 80, where a wrap could bring it to another
    // row.
    const Cell positions[] = {{0, 30}, {5, -1}, {-100, 5}, {10, 1000}, {-32768, -32768}};
    con_set_fg(FG);
    con_set_bg(BG);
    for (const Cell& p : positions) {
        auto col = static_cast<int16_t>(p.first);
        auto row = static_cast<int16_t>(p.second);
        con_put_string_at("xyz\xD6\xD0", col, row);
        con_put_char_at(0xB0A1, col, row);
    }
    EXPECT_EQ(first_changed_cell_outside({}), "");
}

TEST_F(ConsoleTest, WideGlyphStartingLeftOfTheGridShowsItsRightHalf) {
    con_set_fg(FG);
    con_set_bg(BG);
    con_put_char_at(0xB0A1, -1, 6);
    // Lead byte 0xB0 is 15 rows after 0xA1, each row has 94 glyphs and each glyph 32 bytes, which
    // gives offset 45120. A line is two bytes, left half first, so the visible right half is the
    // odd byte.
    size_t offset = (15 * 94) * 32;
    for (int line = 0; line < 16; ++line)
        EXPECT_EQ(line_bits(0, 6, line, FG), fonts.gb[offset + 2 * line + 1]) << line;
    EXPECT_EQ(first_changed_cell_outside({{0, 6}}), "");
}

TEST_F(ConsoleTest, ColoursUseTheirLowFourBitsAsTheVgaDoes) {
    // 0x1E is 30, whose low four bits are 14; -1 has all bits set, so its low four give 15.
    con_set_fg(0x1E);
    con_set_bg(-1);
    con_put_string_at("Q\xB0\xA1", 4, 4);
    std::string why;
    EXPECT_TRUE(cell_shows(vga_frame(), fonts, 4, 4, 'Q', 14, 15, &why)) << why;
    EXPECT_TRUE(cell_shows(vga_frame(), fonts, 5, 4, 0xB0A1, 14, 15, &why)) << why;
    // The masked value must be what is stored in the frame: a raw 30 in a pixel would fail here.
    for (int i = 0; i < VGA_WIDTH * VGA_HEIGHT; ++i) ASSERT_LT(vga_frame()[i], 16) << i;
}

TEST_F(ConsoleTest, DrawingMarksTheFrameChanged) {
    int before = headless_present_count();
    con_put_char_at('A', 0, 0);
    // Drawing by itself does not present; the idle call does so when it finds the frame marked as
    // changed.
    platform_idle();
    EXPECT_EQ(headless_present_count(), before + 1);
}

}  // namespace

namespace {

// The fonts the build makes from Unifont, opened the way start-up opens them.
using ConsoleBuildFontTest = MachineTest;

TEST_F(ConsoleBuildFontTest, CantovoAndChineseTextMatchTheGeneratedFonts) {
    // The order counts: the font files must be in place and the storage set up before con_open
    // loads the fonts.
    console_fresh_start();
    copy_fonts_here();
    fstore_init();
    ASSERT_EQ(con_open(1), 0);
    con_set_fg(15);
    con_set_bg(1);
    con_put_string_at("Cantovo \xD6\xD0\xCE\xC4", 30, 14);  // U+4E2D U+6587
    const uint16_t codes[] = {'C', 'a', 'n', 't', 'o', 'v', 'o', ' ', 0xD6D0, 0xCEC4};
    // The eight narrow cells fill columns 30 to 37. The two wide glyphs then start at 38 and 40,
    // and their right halves, 39 and 41, are added to the list after the loop.
    const int cols[] = {30, 31, 32, 33, 34, 35, 36, 37, 38, 40};
    std::vector<Cell> drawn;
    for (int i = 0; i < 10; ++i) {
        std::string why;
        EXPECT_TRUE(cell_shows(vga_frame(), build_fonts(), cols[i], 14, codes[i], 15, 1, &why))
            << why;
        drawn.push_back({cols[i], 14});
    }
    drawn.push_back({39, 14});
    drawn.push_back({41, 14});
    EXPECT_EQ(first_changed_cell_outside(drawn), "");
    con_close();
}

}  // namespace
