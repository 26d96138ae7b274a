// Opening and closing the console, and glyphs drawn from the font blocks:
// explicit offsets, the clip at the last column, and fonts or codes that
// would read outside the loaded bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "console_fixture.h"
#include "platform/farheap.h"
#include "platform/xmsdrv.h"

namespace {

// Opens the console on font files written by each test and checks what is loaded, what is drawn
// and what is released. The tests set up memory and files first, then the storage, then call
// con_open, since the result depends on all three. Failing opens are judged by the video mode and
// the number of storage slots still held. Drawing tests paint the frame in a marker colour after
// opening, then compare the pixels of a cell with the bytes at an offset in the font they wrote.
// Tests with a bool parameter run once with extended memory and once on the far heap.
constexpr int16_t FG = 14;
constexpr int16_t BG = 1;
// It differs from FG, BG and the black that con_open leaves, so a cell that was drawn cannot pass
// for one that was not.
constexpr uint8_t UNTOUCHED = 7;

// The console is left closed after SetUp so that a test can first choose the memory, the files or
// a missing window; those that just want to draw call open().
class GlyphTest : public MachineTest {
   protected:
    void SetUp() override {
        MachineTest::SetUp();
        console_fresh_start();
    }
    void TearDown() override {
        // This also runs after tests that closed the console themselves or whose con_open failed,
        // so con_close has to cope with fonts that are already released or were never loaded. It
        // comes before the base class takes its own setup down.
        con_close();
        MachineTest::TearDown();
    }
    // Opens on the given fonts, with or without extended memory.
    void open(const std::vector<uint8_t>& asc, const std::vector<uint8_t>& gb, bool xms = true) {
        xmsdrv_configure(xms, XMSDRV_DEFAULT_CAPACITY_KB);
        write_font_files(asc, gb);
        fstore_init();
        ASSERT_EQ(con_open(1), 0);
        // This must follow con_open, which clears the frame to black and would wipe the marker.
        std::memset(vga_frame(), UNTOUCHED, VGA_WIDTH * VGA_HEIGHT);
        con_set_fg(FG);
        con_set_bg(BG);
    }
    int used_slots() const {
        int n = 0;
        for (const StorageSlot& s : storage_table) n += s.kind != STORAGE_FREE;
        return n;
    }
};

// The 16 lines of cell (col, row) equal bytes[0], bytes[stride], ...
void expect_lines(int col, int row, const uint8_t* bytes, int stride) {
    // Stride 1 walks a narrow glyph of 16 bytes. Stride 2 walks one half of a wide glyph: starting
    // at its first byte gives the left cell, at its second byte the right cell.
    for (int line = 0; line < 16; ++line) {
        uint8_t fg_bits = line_bits(col, row, line, FG);
        uint8_t bg_bits = line_bits(col, row, line, BG);
        EXPECT_EQ(fg_bits, bytes[line * stride])
            << "cell " << col << "," << row << " line " << line;
        // Together the two masks must cover all eight pixels, so a pixel in some third colour
        // fails even where the foreground bits agree.
        EXPECT_EQ(static_cast<uint8_t>(fg_bits | bg_bits), 0xFF) << "line " << line;
    }
}

// Every cell but the listed ones still holds the colour painted before.
std::string first_touched_cell_outside(const std::vector<Cell>& drawn) {
    // Scans row by row and names the first cell that is not listed and has lost the marker colour;
    // an empty string means there is none.
    for (int row = 0; row < 30; ++row)
        for (int col = 0; col < 80; ++col) {
            bool listed = false;
            for (const Cell& c : drawn) listed = listed || (c.first == col && c.second == row);
            if (!listed && !cell_is_filled(vga_frame(), col, row, UNTOUCHED))
                return "cell (" + std::to_string(col) + ", " + std::to_string(row) + ")";
        }
    return "";
}

class GlyphStorageTest : public GlyphTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GlyphStorageTest, OpenLoadsBothFontsThenShowsBlackGraphics) {
    bool xms = GetParam();
    xmsdrv_configure(xms, XMSDRV_DEFAULT_CAPACITY_KB);
    write_font_files(fixture_asc_font(), fixture_gb_font());
    fstore_init();
    // The values 3 to 6 differ from the 0 and 15 expected after opening, so the checks prove that
    // con_open resets the state and does not merely find it right.
    console_state = ConsoleState{3, 4, 5, 6, 1};
    ASSERT_EQ(con_open(1), 0);
    EXPECT_EQ(vga_get_mode(), VGA_MODE_GRAPHICS);
    EXPECT_EQ(console_state.cursor_col, 0);
    EXPECT_EQ(console_state.cursor_row, 0);
    EXPECT_EQ(console_state.fg_colour, 15);
    EXPECT_EQ(console_state.bg_colour, 0);
    EXPECT_EQ(console_state.mode_index, 1);
    // The 16x16 font is taken first.
    EXPECT_EQ(gb_font_handle, 0);
    EXPECT_EQ(asc_font_handle, 1);
    uint16_t kind = xms ? STORAGE_XMS : STORAGE_HEAP;
    EXPECT_EQ(storage_table[0].kind, kind);
    EXPECT_EQ(storage_table[1].kind, kind);
    for (int i = 0; i < VGA_WIDTH * VGA_HEIGHT; ++i) ASSERT_EQ(vga_frame()[i], 0) << i;
}

// A wide glyph's number is (lead - 0xA1) * 94 + (second - 0xA1), and only the result is checked
// against the font. For 0xB041 that is 1410 - 96 = 1314, a glyph in an earlier row, not an error.
TEST_P(GlyphStorageTest, GlyphsComeFromTheirFileOffsets) {
    auto asc = fixture_asc_font();
    auto gb = fixture_gb_font();
    open(asc, gb, GetParam());
    struct {
        uint16_t code;
        size_t offset;
    } cases[] = {
        {0xA1A1, 0},                    // the first 32 bytes
        {0xB0A1, 15 * 94 * 32},         // first glyph of row 0xB0
        {0xB041, (15 * 94 - 96) * 32},  // second byte below 0xA1: an earlier row
        {0xA1FE, 93 * 32},              // last of the first row
        {0xFEFE, (94 * 94 - 1) * 32},   // the very last glyph
        {0xA0FF, 0},                    // -94 + 94: lead byte 0xA0 can still land inside
    };
    // The same two cells are reused for each code, which works because a glyph overwrites its
    // background pixels as well as its foreground ones.
    for (const auto& c : cases) {
        con_put_char_at(c.code, 40, 10);
        expect_lines(40, 10, &gb[c.offset], 2);
        expect_lines(41, 10, &gb[c.offset + 1], 2);
    }
    for (int code : {0, 1, int{'A'}, 0x7F, 0xC4, 0xFF}) {
        con_put_char_at(static_cast<uint16_t>(code), 3, 3);
        expect_lines(3, 3, &asc[static_cast<size_t>(code) * 16], 1);
    }
    EXPECT_EQ(first_touched_cell_outside({{40, 10}, {41, 10}, {3, 3}}), "");
}

INSTANTIATE_TEST_SUITE_P(Storage, GlyphStorageTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "xms" : "far_heap"; });

// The wide font is loaded first and gets handle 0. When the narrow one then fails, con_open
// returns without giving that slot back; it is left to con_close.
TEST_F(GlyphTest, MissingNarrowFontFailsInTextModeWithTheWideFontStillHeld) {
    auto gb = fixture_gb_font();
    write_file(GB_FONT_FILE, std::string(gb.begin(), gb.end()));
    fstore_init();
    EXPECT_EQ(con_open(1), -1);
    EXPECT_EQ(vga_get_mode(), VGA_MODE_TEXT);
    EXPECT_EQ(gb_font_handle, 0);
    EXPECT_NE(storage_table[0].kind, STORAGE_FREE);
    EXPECT_EQ(used_slots(), 1);
}

TEST_F(GlyphTest, MissingWideFontFailsBeforeAnythingIsAllocated) {
    auto asc = fixture_asc_font();
    write_file(ASC_FONT_FILE, std::string(asc.begin(), asc.end()));
    fstore_init();
    EXPECT_EQ(con_open(1), -1);
    EXPECT_EQ(vga_get_mode(), VGA_MODE_TEXT);
    EXPECT_EQ(used_slots(), 0);
}

// The mode is refused only after loading, so both slots are in use despite the -1. Reading 16
// bytes at 65 * 16 = 1040 shows that the glyph of 'A' really arrived.
TEST_F(GlyphTest, OnlyTheVgaModeOpensButBothFontsAreLoadedFirst) {
    write_font_files(fixture_asc_font(), fixture_gb_font());
    fstore_init();
    EXPECT_EQ(con_open(0), -1);
    EXPECT_EQ(vga_get_mode(), VGA_MODE_TEXT);
    EXPECT_EQ(used_slots(), 2);
    std::vector<uint8_t> back(16);
    ASSERT_EQ(fstore_read(asc_font_handle, back.data(), 'A' * 16, 16), 0);
    auto asc = fixture_asc_font();
    EXPECT_EQ(back, std::vector<uint8_t>(asc.begin() + 'A' * 16, asc.begin() + 'A' * 16 + 16));
}

TEST_F(GlyphTest, NoWindowMeansFailureInTextMode) {
    headless_set_window_available(false);
    write_font_files(fixture_asc_font(), fixture_gb_font());
    fstore_init();
    EXPECT_EQ(con_open(1), -1);
    EXPECT_EQ(vga_get_mode(), VGA_MODE_TEXT);
}

TEST_F(GlyphTest, FontsThatStorageCannotHoldFail) {
    // Without extended memory the fonts must go to the far heap. A full wide font is 94 * 94 * 32
    // = 282752 bytes, more than the 204800 allowed here.
    xmsdrv_configure(false, XMSDRV_DEFAULT_CAPACITY_KB);
    farheap_set_capacity(200 * 1024);  // less than the 16x16 font and the margin
    write_font_files(fixture_asc_font(), fixture_gb_font());
    fstore_init();
    EXPECT_EQ(con_open(1), -1);
    EXPECT_EQ(vga_get_mode(), VGA_MODE_TEXT);
}

// The second close must find nothing to release. Opening again needs neither new files nor another
// fstore_init, and it gets the same handles as the first time.
TEST_F(GlyphTest, CloseGoesBackToTextAndReleasesBothFontsEvenTwice) {
    open(fixture_asc_font(), fixture_gb_font());
    con_close();
    EXPECT_EQ(vga_get_mode(), VGA_MODE_TEXT);
    EXPECT_EQ(used_slots(), 0);
    con_close();
    EXPECT_EQ(used_slots(), 0);
    // Released slots are taken again in the same order.
    ASSERT_EQ(con_open(1), 0);
    EXPECT_EQ(gb_font_handle, 0);
    EXPECT_EQ(asc_font_handle, 1);
}

TEST_F(GlyphTest, GlyphBytesOfAllZeroAndAllOnes) {
    auto asc = fixture_asc_font();
    // The glyphs are changed before open() because the console draws from the copy it loads then.
    // Set bits become foreground and clear bits background, so these two glyphs fill their cells
    // with one colour each.
    std::memset(&asc[1 * 16], 0xFF, 16);
    std::memset(&asc[2 * 16], 0x00, 16);
    open(asc, fixture_gb_font());
    con_put_char_at(1, 10, 10);
    con_put_char_at(2, 11, 10);
    EXPECT_TRUE(cell_is_filled(vga_frame(), 10, 10, FG));
    EXPECT_TRUE(cell_is_filled(vga_frame(), 11, 10, BG));
}

TEST_F(GlyphTest, WideGlyphInTheLastColumnChangesOnlyThatCell) {
    auto gb = fixture_gb_font();
    open(fixture_asc_font(), gb);
    // The frame is one run of pixels, so an unclipped right half at column 80 would land in column
    // 0, one scan line lower; the check on the other cells would catch that.
    con_put_char_at(0xB0A1, 79, 10);
    expect_lines(79, 10, &gb[15 * 94 * 32], 2);
    EXPECT_EQ(first_touched_cell_outside({{79, 10}}), "");
}

// Codes whose glyph number lies outside a full 16x16 font: negative ones
// (first byte 0xA0, or 0xA1 with a low second byte, or below 0xA0 at all)
// and ones past its last row.
TEST_F(GlyphTest, GlyphNumbersOutsideTheFontDrawBlankCells) {
    open(fixture_asc_font(), fixture_gb_font());
    for (int code :
         {0xA0A1, 0xA0FE, 0xA1A0, 0xA100, 0xA000, 0x0100, 0x01FF, 0x9FFF, 0xFEFF, 0xFFA1, 0xFFFF}) {
        // Painted anew for each code, otherwise the blank cells left by the previous one would
        // satisfy the checks.
        std::memset(vga_frame(), UNTOUCHED, VGA_WIDTH * VGA_HEIGHT);
        // The last valid number is 94 * 94 - 1 = 8835. Both 0xFEFF (93 * 94 + 94) and 0xFFA1 (94 *
        // 94) give 8836, one too many, while 0xA100 gives -161.
        con_put_char_at(static_cast<uint16_t>(code), 20, 20);
        EXPECT_TRUE(cell_is_filled(vga_frame(), 20, 20, BG)) << std::hex << code;
        EXPECT_TRUE(cell_is_filled(vga_frame(), 21, 20, BG)) << std::hex << code;
        EXPECT_EQ(first_touched_cell_outside({{20, 20}, {21, 20}}), "") << std::hex << code;
    }
}

class ShortFontTest : public GlyphTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ShortFontTest, GlyphsPastTheEndOfAShortFileAreBlank) {
    // Both files end inside a glyph; the 16x16 one has an odd length.
    auto asc = fixture_asc_font(100);
    auto gb = fixture_gb_font(1001);
    open(asc, gb, GetParam());
    // What should be seen for three glyphs around each file's end, with zeros wherever the file
    // has no byte.
    std::vector<uint8_t> asc_seen(16 * 3, 0), gb_seen(32 * 3, 0);
    // 100 bytes hold glyphs 0 to 5 and four lines of glyph 6, so 20 bytes are copied. Of the 1001
    // bytes, 41 are left from glyph 30 on: that glyph whole and 9 bytes of the next, which ends
    // after the left half of its fifth line. The third glyph is blank in both fonts.
    std::memcpy(asc_seen.data(), &asc[5 * 16], 100 - 5 * 16);
    std::memcpy(gb_seen.data(), &gb[30 * 32], 1001 - 30 * 32);
    for (int i = 0; i < 3; ++i) {
        con_put_char_at(static_cast<uint16_t>(5 + i), static_cast<int16_t>(i), 0);
        expect_lines(i, 0, &asc_seen[i * 16], 1);
        // Glyph 30 + i of the first row is the pair 0xA1, 0xA1 + 30 + i.
        con_put_char_at(static_cast<uint16_t>(0xA1A1 + 30 + i), static_cast<int16_t>(10 + 2 * i),
                        1);
        expect_lines(10 + 2 * i, 1, &gb_seen[i * 32], 2);
        expect_lines(11 + 2 * i, 1, &gb_seen[i * 32 + 1], 2);
    }
    con_put_char_at('A', 30, 5);
    EXPECT_TRUE(cell_is_filled(vga_frame(), 30, 5, BG));
    con_put_char_at(0xD6D0, 30, 6);
    EXPECT_TRUE(cell_is_filled(vga_frame(), 30, 6, BG));
    EXPECT_TRUE(cell_is_filled(vga_frame(), 31, 6, BG));
}

INSTANTIATE_TEST_SUITE_P(Storage, ShortFontTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "xms" : "far_heap"; });

TEST_F(GlyphTest, EmptyFontsInExtendedMemoryOpenAndDrawBlanks) {
    // With extended memory a font of 0 bytes can be held, so opening succeeds and each glyph lies
    // past the end. The string covers three cells, one for 'A' and two for the pair.
    open({}, {}, true);
    con_put_string_at("A\xD6\xD0", 0, 0);
    for (int col = 0; col < 3; ++col) EXPECT_TRUE(cell_is_filled(vga_frame(), col, 0, BG)) << col;
}

TEST_F(GlyphTest, EmptyFontOnTheFarHeapCannotBeHeld) {
    // The far heap hands out no block of 0 bytes.
    xmsdrv_configure(false, XMSDRV_DEFAULT_CAPACITY_KB);
    // The wide font is complete, so it is the empty narrow one that makes con_open fail.
    write_font_files({}, fixture_gb_font());
    fstore_init();
    EXPECT_EQ(con_open(1), -1);
    EXPECT_EQ(vga_get_mode(), VGA_MODE_TEXT);
}

TEST_F(GlyphTest, AGlyphThatCannotBeReadDrawsBlank) {
    open(fixture_asc_font(), fixture_gb_font());
    // Freeing the slots directly leaves the console with handles that no longer lead to data.
    // Reads then fail during drawing, and the cells must turn to background instead of keeping old
    // pixels.
    ASSERT_EQ(fstore_free(asc_font_handle), 0);
    ASSERT_EQ(fstore_free(gb_font_handle), 0);
    con_put_string_at("A\xD6\xD0", 0, 0);
    for (int col = 0; col < 3; ++col) EXPECT_TRUE(cell_is_filled(vga_frame(), col, 0, BG)) << col;
}

}  // namespace
