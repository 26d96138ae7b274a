// A headless machine with the console open on the build's fonts, and the
// program's records back at their start values, for tests of the play screen.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "app/app.h"
#include "app/play_loop.h"
#include "console/pointer.h"
#include "app/playback.h"
#include "app/tick_clock.h"
#include "catalog/catalogue.h"
#include "catalog/song_list.h"
#include "config/output_config.h"
#include "console/console.h"
#include "console/glyphs.h"
#include "lyrics/lyric_files.h"
#include "player/mod_player.h"
#include "platform/headless/headless.h"
#include "platform/vga.h"
#include "screen/main_screen.h"
#include "storage/storage_blocks.h"
#include "support/cells.h"
#include "support/program_state.h"
#include "support/test_machine.h"

class ScreenTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        reset_program_state();
        copy_fonts_here();
        ASSERT_EQ(fstore_init(), 0);
        ASSERT_EQ(con_open(1), 0);
    }

    void TearDown() override {
        con_close();
        MachineTest::TearDown();
    }

    static const uint8_t* frame() { return vga_frame(); }
    static const FontBytes& fonts() { return build_fonts(); }

    // Cell (col, row) shows code in fg on bg.
    static testing::AssertionResult shows(int col, int row, uint16_t code, int fg, int bg) {
        std::string why;
        if (cell_shows(frame(), fonts(), col, row, code, fg, bg, &why))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << why;
    }

    // Single-byte text from (col, row) in fg on bg, one cell per byte.
    static testing::AssertionResult shows_text(int col, int row, const std::string& text, int fg,
                                               int bg) {
        for (size_t i = 0; i < text.size(); ++i) {
            auto r = shows(col + static_cast<int>(i), row, static_cast<uint8_t>(text[i]), fg, bg);
            if (!r) return r << " (character " << i << " of \"" << text << "\")";
        }
        return testing::AssertionSuccess();
    }

    static testing::AssertionResult filled(int col, int row, int colour) {
        if (cell_is_filled(frame(), col, row, colour)) return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "cell (" << col << ", " << row << ") is not all colour " << colour;
    }

    // Start-up's screen steps: the catalogue, the main screen, the list with
    // the first entry highlighted.
    static void show_play_screen(const std::string& catalogue_text) {
        write_file("Cantovo.CAT", catalogue_text);
        cat_load();
        scr_draw_main();
        cat_draw_list();
        cat_highlight_selected();
    }
};

// The same for the play loop and its keys: the output configured, the
// player ready, the timer hooked, a bound on virtual time; shut down after.
class PlayScreenTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        output_config = OutputConfig{7, 8000};
        mod_init();
        tick_install();
        headless_set_tick_limit(5000);
    }

    void TearDown() override {
        app_shutdown();
        ScreenTest::TearDown();
    }
};

// A catalogue of count entries, "m<i>.mod" titled "Title <i>".
inline std::string numbered_catalogue(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "m" + std::to_string(i) + ".mod Title " + std::to_string(i) + "\r\n";
    return text;
}

inline std::string numbered_title(int i) { return "Title " + std::to_string(i); }
