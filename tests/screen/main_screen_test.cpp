// The main screen: every cell of the 80x30 grid in its character and colours,
// and the memory line's figure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/farheap.h"
#include "screen/main_screen.h"
#include "screen/screen_fixture.h"

namespace {

constexpr int BLACK = 0, BLUE = 1, CYAN = 3, MAGENTA = 5, WHITE = 15;

// What one cell must show: a glyph in two colours, or one colour throughout.
struct CellWant {
    bool glyph = false;
    uint16_t code = 0;
    int fg = 0, bg = 0;
};

struct ScreenPlan {
    CellWant cells[30][80];

    void put(int col, int row, uint16_t code, int fg, int bg) {
        cells[row][col] = CellWant{true, code, fg, bg};
    }
    void fill(int first_row, int last_row, int first_col, int last_col, int colour) {
        for (int r = first_row; r <= last_row; ++r)
            for (int c = first_col; c <= last_col; ++c) cells[r][c] = CellWant{false, 0, 0, colour};
    }
    void text(int col, int row, const std::string& s, int fg, int bg) {
        for (size_t i = 0; i < s.size(); ++i)
            put(col + static_cast<int>(i), row, static_cast<uint8_t>(s[i]), fg, bg);
    }
    void button(const std::string& label, int col, int row) {
        for (int i = 0; i < static_cast<int>(label.size()) + 2; ++i)
            for (int j = 0; j < 3; ++j) put(col + i, row + j, 219, CYAN, CYAN);
        text(col + 1, row + 1, label, WHITE, CYAN);
    }
};

// The layout as the screen must show it, written from the table of elements.
ScreenPlan main_screen_plan(const std::string& memory_line) {
    ScreenPlan p;
    p.fill(1, 12, 1, 78, BLUE);   // upper panel
    p.fill(14, 28, 1, 78, BLACK);  // lower area, the lyric window's
    for (int c = 1; c <= 78; ++c) {
        p.put(c, 0, 205, WHITE, BLUE);
        p.put(c, 29, 205, WHITE, BLUE);
        p.put(c, 13, 196, WHITE, BLUE);
    }
    for (int r = 1; r <= 28; ++r) {
        p.put(0, r, 186, WHITE, BLUE);
        p.put(79, r, 186, WHITE, BLUE);
    }
    p.put(0, 0, 201, WHITE, BLUE);
    p.put(79, 0, 187, WHITE, BLUE);
    p.put(0, 29, 200, WHITE, BLUE);
    p.put(79, 29, 188, WHITE, BLUE);
    p.put(0, 13, 199, WHITE, BLUE);
    p.put(79, 13, 182, WHITE, BLUE);
    p.put(0, 22, 199, WHITE, BLUE);
    p.put(79, 22, 182, WHITE, BLUE);
    p.text(2, 0, " Cantovo Ver 1.10 ", WHITE, MAGENTA);
    p.text(23, 0, SCR_CREDITS_TEXT, WHITE, MAGENTA);
    for (int i = 0; i < 4; ++i) {
        p.text(57, 2 + i, "Track " + std::to_string(i + 1), WHITE, BLUE);
        p.put(55, 2 + i, 13, WHITE, CYAN);
    }
    p.text(69, 2, "Volume", WHITE, BLUE);
    p.text(69, 3, " 100% ", WHITE, BLACK);
    p.put(76, 2, 30, WHITE, CYAN);
    p.put(76, 3, 31, WHITE, CYAN);
    p.text(55, 7, memory_line, WHITE, BLUE);
    p.button("Play", 55, 9);
    p.button("Stop", 63, 9);
    p.button("Exit", 71, 9);
    p.put(51, 2, 30, WHITE, CYAN);
    p.put(51, 11, 31, WHITE, CYAN);
    for (int r = 3; r <= 10; ++r) p.put(51, r, 176, WHITE, CYAN);
    return p;
}

class MainScreenTest : public ScreenTest {
protected:
    // Every cell of the screen against the plan; stops at the first few
    // mismatches so a broken screen does not flood the output.
    static void expect_screen(const ScreenPlan& plan) {
        int mismatches = 0;
        for (int r = 0; r < 30 && mismatches < 8; ++r)
            for (int c = 0; c < 80 && mismatches < 8; ++c) {
                const CellWant& w = plan.cells[r][c];
                testing::AssertionResult ok = w.glyph ? shows(c, r, w.code, w.fg, w.bg)
                                                      : filled(c, r, w.bg);
                if (!ok) {
                    ++mismatches;
                    ADD_FAILURE() << "cell (" << c << ", " << r << "): " << ok.message();
                }
            }
    }

    // Leaves exactly free_bytes free in the far heap while the screen draws.
    static void draw_with_free_bytes(uint32_t free_bytes) {
        uint32_t have = farheap_free_bytes();
        ASSERT_GE(have, free_bytes);
        ASSERT_TRUE(farheap_claim(have - free_bytes));
        scr_draw_main();
        farheap_unclaim(have - free_bytes);
    }
};

TEST_F(MainScreenTest, CreditsFitTheTitleBar) {
    size_t n = std::strlen(SCR_CREDITS_TEXT);
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, 55u);
    for (size_t i = 0; i < n; ++i) {
        auto b = static_cast<unsigned char>(SCR_CREDITS_TEXT[i]);
        EXPECT_TRUE(b >= 0x20 && b < 0x7F) << "byte " << i << " is one cell of plain text";
    }
}

TEST_F(MainScreenTest, EveryCellOfTheLayout) {
    draw_with_free_bytes(300 * 1024 + 1023);
    expect_screen(main_screen_plan("Memory available = 300K"));
    // Later drawing sets its own colours; these are what the screen leaves.
    EXPECT_EQ(console_state.fg_colour, WHITE);
    EXPECT_EQ(console_state.bg_colour, CYAN);
}

TEST_F(MainScreenTest, MemoryLineInKibRoundedDown) {
    // The fonts live in extended memory, so the far heap can be remade large.
    ASSERT_EQ(storage_table[asc_font_handle].kind, STORAGE_XMS);
    farheap_set_capacity(64u << 20);
    struct Case {
        uint32_t free_bytes;
        const char* line;
    };
    const Case cases[] = {
        {0, "Memory available = 0K"},
        {1023, "Memory available = 0K"},
        {1024, "Memory available = 1K"},
        {2047, "Memory available = 1K"},
        {576u * 1024u, "Memory available = 576K"},
        {9999u * 1024u + 1023u, "Memory available = 9999K"},
        // More than four digits would run over the frame; the figure stops at 9999.
        {10000u * 1024u, "Memory available = 9999K"},
        {40u << 20, "Memory available = 9999K"},
    };
    for (const Case& c : cases) {
        std::memset(vga_frame(), BLACK, VGA_WIDTH * VGA_HEIGHT);
        draw_with_free_bytes(c.free_bytes);
        std::string line = c.line;
        EXPECT_TRUE(shows_text(55, 7, line, WHITE, BLUE)) << c.free_bytes;
        for (int col = 55 + static_cast<int>(line.size()); col <= 78; ++col)
            EXPECT_TRUE(filled(col, 7, BLUE)) << c.free_bytes << " column " << col;
        EXPECT_TRUE(shows(79, 7, 186, WHITE, BLUE)) << c.free_bytes;
    }
}

TEST_F(MainScreenTest, MemoryLineFigureIsTakenWhenTheScreenIsDrawn) {
    // Start-up reads the catalogue first; what it took is no longer free.
    show_play_screen(numbered_catalogue(200));
    uint32_t kib = farheap_free_bytes() >> 10;
    EXPECT_LT(kib, FARHEAP_DEFAULT_CAPACITY >> 10);
    EXPECT_TRUE(shows_text(55, 7, "Memory available = " + std::to_string(kib) + "K", WHITE, BLUE));
}

}  // namespace
