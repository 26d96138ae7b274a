// A console opened on fixture fonts, and frame checks shared by the console
// tests.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/glyphs.h"
#include "platform/vga.h"
#include "storage/storage_blocks.h"
#include "support/cells.h"
#include "support/font_fixture.h"
#include "support/test_machine.h"

class ConsoleTest : public MachineTest {
   protected:
    void SetUp() override {
        MachineTest::SetUp();
        console_fresh_start();
        write_font_files(fixture_asc_font(), fixture_gb_font());
        fstore_init();
        ASSERT_EQ(con_open(1), 0);
        fonts = fixture_fonts();
    }
    void TearDown() override {
        con_close();
        MachineTest::TearDown();
    }
    FontBytes fonts;
};

using Cell = std::pair<int, int>;

// The 8 pixels of one line of a cell as bits (bit 7 leftmost), 1 where the
// pixel has colour fg.
inline uint8_t line_bits(int col, int row, int line, int fg) {
    const uint8_t* px = vga_frame() + (row * 16 + line) * VGA_WIDTH + col * 8;
    uint8_t bits = 0;
    for (int i = 0; i < 8; ++i)
        if (px[i] == fg) bits = static_cast<uint8_t>(bits | (0x80 >> i));
    return bits;
}

// "" when every cell not listed is still black (colour 0), else the first
// cell that is not.
inline std::string first_changed_cell_outside(const std::vector<Cell>& drawn) {
    for (int row = 0; row < 30; ++row)
        for (int col = 0; col < 80; ++col) {
            bool listed = false;
            for (const Cell& c : drawn) listed = listed || (c.first == col && c.second == row);
            if (!listed && !cell_is_filled(vga_frame(), col, row, 0))
                return "cell (" + std::to_string(col) + ", " + std::to_string(row) + ")";
        }
    return "";
}
