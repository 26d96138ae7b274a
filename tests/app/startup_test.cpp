// Start-up order and every way it can end early: message, exit code, and a
// machine left as it was found (text mode, the system's timer handler).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/tick_clock.h"
#include "fatal/fatal.h"
#include "platform/farheap.h"
#include "platform/pit.h"
#include "platform/vga.h"
#include "support/cells.h"
#include "support/test_machine.h"

namespace {

// Two causes share this text, a missing font file and a graphics screen that cannot be opened. The
// tests compare it whole, line breaks included.
constexpr const char* NO_CONSOLE =
    "Cannot initialize Chinese I/O !! Please check that you have a VGA card\n"
    "installed in your system, and all relevant font files (ASC8x16.FNT and\n"
    "GBC16x16.FNT) are in the current directory.\n";

class StartupTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // The configuration is in place before each run, so the output a test compares holds
        // nothing but the message of the failure it sets up.
        write_file("Cantovo.CFG", "7,44000");
        headless_set_tick_limit(200);
    }

    // The program name goes in before the pointers are taken, because argv points into the strings
    // of args and a later insert could move them. The count includes that name: run({"-R",
    // "song.mod"}) passes 3.
    int run(std::vector<std::string> args = {}) {
        args.insert(args.begin(), "cantovo");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        return exit_code_of([&] { app_main(static_cast<int>(argv.size()), argv.data()); });
    }

    static void expect_machine_restored() {
        EXPECT_EQ(vga_get_mode(), VGA_MODE_TEXT);
        EXPECT_EQ(pit_get_vector(), &pit_system_handler) << "timer handed back to the system";
    }
};

// Each round leaves at most one font in the folder. Both are removed first, so the font copied in
// the round before cannot stay and complete the pair.
TEST_F(StartupTest, MissingFontEndsBeforeGraphicsAfterTheConfiguration) {
    for (const char* present : {"ASC8x16.FNT", "GBC16x16.FNT", ""}) {
        headless_reset();
        headless_set_tick_limit(200);
        std::error_code ec;
        std::filesystem::remove("ASC8x16.FNT", ec);
        std::filesystem::remove("GBC16x16.FNT", ec);
        if (*present)
            std::filesystem::copy_file(build_path(std::string("fonts/") + present), present);
        EXPECT_EQ(run(), 255) << present;
        EXPECT_EQ(headless_stdout(), NO_CONSOLE) << present;
        EXPECT_EQ(headless_present_count(), 0) << "the graphics screen never appeared";
        expect_machine_restored();
    }
}

// A song line behind the byte 0x1A, the DOS end-of-file mark, does not count as an entry.
TEST_F(StartupTest, EmptyCatalogueEndsOnTheTextScreen) {
    copy_fonts_here();
    for (const char* catalogue : {"", "\r\n", "\x1A song.mod title\r\n"}) {
        headless_reset();
        headless_set_tick_limit(200);
        write_file("Cantovo.CAT", catalogue);
        EXPECT_EQ(run(), 255);
        EXPECT_EQ(headless_stdout(), "Your Cantovo catalog is empty !! Cantovo cannot execute.\n");
        expect_machine_restored();
    }
}

// The text is the one app_open_or_die prints for a file it cannot open. This test writes neither
// the catalogue nor song.mod, and the message names the catalogue.
TEST_F(StartupTest, MissingCatalogueGoesThroughTheOpenWrapper) {
    copy_fonts_here();
    EXPECT_EQ(run({"-R", "song.mod"}), 255);
    EXPECT_EQ(headless_stdout(),
              "Cannot open Cantovo.CAT !!\n"
              "Please make sure that the file is in the current directory.\n");
    expect_machine_restored();
}

TEST_F(StartupTest, NoMouseDriverInEitherMode) {
    copy_fonts_here();
    write_file("Cantovo.CAT", "song.mod A song\r\n");
    for (bool record : {false, true}) {
        headless_reset();
        headless_set_tick_limit(200);
        // This has to follow headless_reset, which starts each round with a fresh machine.
        headless_set_mouse_present(false);
        EXPECT_EQ(run(record ? std::vector<std::string>{"-r", "song.mod"}
                             : std::vector<std::string>{}),
                  255);
        EXPECT_EQ(headless_stdout(),
                  "You need a mouse to run Cantovo.\n"
                  "Please check to see if you have installed the mouse driver.\n");
        std::string why;
        // The frame is read after the run has returned to text mode and still holds the main
        // screen's top left cell, which shows that the mouse is checked after the drawing.
        EXPECT_TRUE(cell_shows(vga_frame(), build_fonts(), 0, 0, 201, 15, 1, &why))
            << "main screen drawn before the check: " << why;
        expect_machine_restored();
    }
}

// The fonts are there and no catalogue is written, so the console's message also shows that the
// screen is tried before the catalogue is opened.
TEST_F(StartupTest, NoGraphicsScreenIsTheConsoleFailure) {
    copy_fonts_here();
    headless_set_window_available(false);
    EXPECT_EQ(run(), 255);
    EXPECT_EQ(headless_stdout(), NO_CONSOLE);
}

// The tick handler is installed first, so that a wrapper's shutdown has something to hand back.
class FatalWrapperTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        tick_install();
    }
};

TEST_F(FatalWrapperTest, EachWrapperShutsDownPrintsAndExits255) {
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string message;
    };
    // The messages are compared exactly: a failed resize ends in one exclamation mark, a failed
    // allocation in two. A request for zero bytes counts as a failure too.
    const std::vector<Case> cases = {
        {"open missing", [] { app_open_or_die("nothing-here.lyr", "r"); },
         "Cannot open nothing-here.lyr !!\n"
         "Please make sure that the file is in the current directory.\n"},
        {"open folder for writing", [] { app_open_or_die(".", "w"); },
         "Cannot open . !!\nPlease make sure that the file is in the current directory.\n"},
        {"zero bytes", [] { app_alloc_or_die(0); }, "Out of memory error !!\n"},
        {"heap exhausted",
         [] {
             farheap_set_capacity(1000);
             app_alloc_or_die(2000);
         },
         "Out of memory error !!\n"},
        {"resize beyond the heap",
         [] {
             // 4000 bytes leave room for the first block of 100, so it is the resize to 60000 that
             // fails.
             farheap_set_capacity(4000);
             void* block = app_alloc_or_die(100);
             app_realloc_or_die(block, 60000);
         },
         "Out of memory error !\n"},
    };
    for (const auto& c : cases) {
        headless_reset();
        // The heap cases shrink the capacity and each shutdown gives the timer back, so both are
        // set up again for every case.
        farheap_set_capacity(FARHEAP_DEFAULT_CAPACITY);
        tick_install();
        // Without this check the comparison after the call could pass on a handler that was never
        // installed.
        ASSERT_NE(pit_get_vector(), &pit_system_handler);
        EXPECT_EQ(exit_code_of(c.call), 255) << c.what;
        EXPECT_EQ(headless_stdout(), c.message) << c.what;
        EXPECT_EQ(pit_get_vector(), &pit_system_handler) << c.what << ": shutdown ran first";
    }
}

TEST_F(FatalWrapperTest, ResizeKeepsContentsUpToTheSmallerSize) {
    auto* block = static_cast<uint8_t*>(app_alloc_or_die(300));
    // The pattern wraps at 256, so byte 37 holds 259 - 256 = 3. Neighbouring bytes differ, and a
    // shifted copy would show.
    for (int i = 0; i < 300; ++i) block[i] = static_cast<uint8_t>(i * 7);
    // A resize may move the block, so the returned pointer replaces the old one. After the cut to
    // 10 bytes only those 10 may be read.
    block = static_cast<uint8_t*>(app_realloc_or_die(block, 65535));
    for (int i = 0; i < 300; ++i) ASSERT_EQ(block[i], static_cast<uint8_t>(i * 7)) << i;
    block = static_cast<uint8_t*>(app_realloc_or_die(block, 10));
    for (int i = 0; i < 10; ++i) ASSERT_EQ(block[i], static_cast<uint8_t>(i * 7)) << i;
    farheap_free(block);
}

}  // namespace
