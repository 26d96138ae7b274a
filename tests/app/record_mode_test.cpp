#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "player/mod_player.h"
#include "config/output_config.h"
#include "lyrics/lyric_fixture.h"
#include "app/record_mode.h"
#include "console/pointer.h"
#include "platform/audio.h"
#include "platform/farheap.h"
#include "platform/kbd.h"
#include "platform/mouse.h"
#include "platform/pit.h"
#include "platform/vga.h"
#include "support/cells.h"
#include "support/font_fixture.h"
#include "support/mod_fixtures.h"

namespace fs = std::filesystem;

namespace {

constexpr uint16_t KEY_ENTER = 0x1C0D;
constexpr uint16_t KEY_LETTER_A = 0x1E61;
constexpr uint16_t KEY_CAPITAL_A = 0x1E41;
constexpr uint16_t KEY_TAB = 0x0F09;
constexpr uint16_t KEY_SPACE_CHARACTER_ONLY = 0x0020;  // space typed with Alt and the keypad
constexpr uint16_t KEY_SPACE_SCAN_ONLY = 0x3900;
constexpr uint16_t KEY_ESC_SCAN_ONLY = 0x0100;

// Ticks of the stop sequence that the end of a song runs before the last
// stamp is taken (the Stop button's flash).
constexpr uint32_t STOP_FLASH_TICKS = 3;

class RecordModeTest : public ScreenLyricTest {
protected:
    void SetUp() override {
        ScreenLyricTest::SetUp();
        app_state.record_mode = 1;
        output_config = OutputConfig{1, 8000};
        ASSERT_TRUE(mod_write_file("SONG.MOD", fixture_four_tones()));
        mod_init();
    }

    // A machine as a new run of the program finds it, in the same folder.
    static void fresh_run() {
        headless_reset();
        farheap_set_capacity(FARHEAP_DEFAULT_CAPACITY);
        lyric_list = LyricList{};
        app_state = AppState{};
        app_state.record_mode = 1;
        tick_count = 0;
        open_screen_machine();
    }

    // Runs record mode on SONG.MOD to its end; the exit code.
    static int record(const char* module = "SONG.MOD") {
        return exit_code_of([&] { lyr_record(module); });
    }
};

// The key arrives when virtual time reaches the tick; the tick counter,
// reset as recording starts at time 0, then shows the same number.
void press_at(uint32_t tick, uint16_t key) {
    headless_at(tick, [key] { headless_queue_key(key); });
}

uint32_t lyric_time_of(uint32_t ticks) { return static_cast<uint32_t>(ticks * 11ull / 2); }

std::string record_bytes(const std::vector<StampedLine>& lines) {
    std::string bytes;
    for (const auto& l : lines) bytes += std::to_string(l.stamp) + "\r\n" + l.text + "\r\n";
    return bytes;
}

bool has_temporary_file() {
    auto names = folder_entries();
    return std::any_of(names.begin(), names.end(),
                       [](const std::string& n) { return n.rfind("SONG.lyr.", 0) == 0; });
}

TEST_F(RecordModeTest, PressesStampTheLinesAndTheMarker) {
    const struct {
        const char* what;
        std::string untimed;
        std::vector<uint32_t> presses;
        std::vector<StampedLine> written;
    } cases[] = {
        {"three lines and a marker take four presses",
         numbered_lines(3, MARKER_ATS),
         {10, 30, 50, 70},
         {{lyric_time_of(10), "Line 00"},
          {lyric_time_of(30), "Line 01"},
          {lyric_time_of(50), "Line 02"},
          // Taken after the stop that the marker set off.
          {lyric_time_of(70 + STOP_FLASH_TICKS), MARKER_ATS}}},
        {"three lines without a marker: the fourth press only ends",
         numbered_lines(3),
         {10, 30, 50, 70},
         {{lyric_time_of(10), "Line 00"},
          {lyric_time_of(30), "Line 01"},
          {lyric_time_of(50), "Line 02"}}},
        {"lines after the marker share its stamp",
         "Line 00\n" + std::string(MARKER_BLOCKS) + "\nafter\n\n",
         {12, 40},
         {{lyric_time_of(12), "Line 00"},
          {lyric_time_of(40 + STOP_FLASH_TICKS), MARKER_BLOCKS},
          {lyric_time_of(40 + STOP_FLASH_TICKS), "after"},
          {lyric_time_of(40 + STOP_FLASH_TICKS), ""}}},
        {"marker as the first line",
         std::string(MARKER_ATS) + "\nnever current\n",
         {25},
         {{lyric_time_of(25 + STOP_FLASH_TICKS), MARKER_ATS},
          {lyric_time_of(25 + STOP_FLASH_TICKS), "never current"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_run();
        write_file("SONG.rly", c.untimed);
        std::error_code ec;
        fs::remove("SONG.lyr", ec);
        for (uint32_t t : c.presses) press_at(t, KEY_SPACE);
        EXPECT_EQ(record(), 0);
        EXPECT_EQ(read_file("SONG.lyr"), record_bytes(c.written));
        EXPECT_EQ(headless_stdout(), "");
        EXPECT_EQ(app_state.playing, 0);
        EXPECT_EQ(vga_get_mode(), VGA_MODE_TEXT);
        EXPECT_EQ(pit_get_vector(), &pit_system_handler);
        EXPECT_FALSE(has_temporary_file());
    }
}

TEST_F(RecordModeTest, ScreenWhileRecording) {
    write_file("SONG.rly", numbered_lines(3, MARKER_ATS));
    bool checked = false;
    headless_at(5, [&] {
        checked = true;
        const char* banner = "Recording - Press [SPACE] to advance lyrics or <ESC> to abort";
        const FontBytes fonts = fixture_fonts();
        for (int i = 0; banner[i]; ++i) {
            std::string why;
            EXPECT_TRUE(cell_shows(vga_frame(), fonts, 9 + i, 29, banner[i], 15, 4, &why)) << why;
        }
        EXPECT_TRUE(cell_is_filled(vga_frame(), 55, 9, 4)) << "Play drawn pressed";
        for (int i = 0; i < 3; ++i) expect_line_at(15 + i, numbered_line(i), 15, 0, true);
        // The marker's row and those past it are blank.
        for (int r = 18; r <= 27; ++r)
            EXPECT_TRUE(cell_is_filled(vga_frame(), 2, r, 0)) << "row " << r;
        EXPECT_EQ(lyric_list.current, -1);
        EXPECT_EQ(app_state.playing, 1);
        EXPECT_TRUE(audio_is_open()) << "the module plays";
    });
    headless_at(20, [&] {
        EXPECT_EQ(lyric_list.current, 0);
        expect_line_at(15, numbered_line(0), 15, 1, true);
    });
    press_at(10, KEY_SPACE);
    press_at(30, KEY_ESC);
    EXPECT_EQ(record(), 0);
    EXPECT_TRUE(checked);
}

TEST_F(RecordModeTest, TheStopAtTheMarkerRunsWithThePointerStillHidden) {
    // Start-up leaves the pointer shown; the press onto the marker at tick
    // 30 sets off the Stop button's flash, drawn with it hidden throughout.
    write_file("SONG.rly", numbered_lines(1, MARKER_ATS));
    ASSERT_EQ(ptr_reset(), 0);
    ptr_show();
    int during_stop = 99;
    uint16_t playing_during_stop = 0;
    headless_at(31, [&] {
        during_stop = mouse_show_count();
        playing_during_stop = app_state.playing;
    });
    press_at(10, KEY_SPACE);
    press_at(30, KEY_SPACE);
    EXPECT_EQ(record(), 0);
    EXPECT_EQ(playing_during_stop, 1) << "still inside the stop";
    EXPECT_EQ(during_stop, -1) << "never shown between the advance and the stop";
    EXPECT_EQ(mouse_show_count(), 0);
}

TEST_F(RecordModeTest, OtherKeysChangeNothing) {
    write_file("SONG.rly", numbered_lines(3, MARKER_ATS));
    for (uint16_t key : {KEY_ENTER, KEY_LETTER_A, KEY_CAPITAL_A, KEY_TAB, KEY_SPACE_CHARACTER_ONLY,
                         KEY_SPACE_SCAN_ONLY, KEY_ESC_SCAN_ONLY}) {
        press_at(5, key);
        press_at(25, key);
        press_at(45, key);
        press_at(65, key);
    }
    for (uint32_t t : {20u, 40u, 60u, 80u}) press_at(t, KEY_SPACE);
    EXPECT_EQ(record(), 0);
    EXPECT_EQ(read_file("SONG.lyr"), record_bytes({{lyric_time_of(20), "Line 00"},
                                                   {lyric_time_of(40), "Line 01"},
                                                   {lyric_time_of(60), "Line 02"},
                                                   {lyric_time_of(80 + STOP_FLASH_TICKS), MARKER_ATS}}));
}

TEST_F(RecordModeTest, AbandoningWritesNothing) {
    const std::string old_timed = "5\r\nan earlier recording\r\n";
    const struct {
        const char* what;
        std::vector<uint32_t> spaces;
        bool close_window;  // instead of Esc
        bool old_file;
    } cases[] = {
        {"Esc before the first space", {}, false, false},
        {"Esc before the first space, old file kept", {}, false, true},
        {"Esc after two lines", {10, 20}, false, true},
        {"window closed after a line", {10}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_run();
        write_file("SONG.rly", numbered_lines(3, MARKER_ATS));
        std::error_code ec;
        fs::remove("SONG.lyr", ec);
        if (c.old_file) write_file("SONG.lyr", old_timed);
        for (uint32_t t : c.spaces) press_at(t, KEY_SPACE);
        if (c.close_window)
            headless_at(30, [] { headless_request_quit(); });
        else
            press_at(30, KEY_ESC);
        EXPECT_EQ(record(), 0);
        EXPECT_EQ(lyric_list.current, static_cast<int16_t>(c.spaces.size()) - 1);
        EXPECT_EQ(file_exists("SONG.lyr"), c.old_file);
        if (c.old_file) {
            EXPECT_EQ(read_file("SONG.lyr"), old_timed);
        }
        EXPECT_FALSE(has_temporary_file());
        EXPECT_EQ(headless_stdout(), "");
        EXPECT_EQ(vga_get_mode(), VGA_MODE_TEXT);
        EXPECT_EQ(pit_get_vector(), &pit_system_handler);
    }
}

TEST_F(RecordModeTest, FailuresBeforeTheModuleStarts) {
    const std::string open_tail =
        " !!\nPlease make sure that the file is in the current directory.\n";
    const struct {
        const char* what;
        const char* untimed;  // nullptr: no untimed file
        const char* module;
        uint32_t heap_bytes;  // far heap left free; 0: all of it
        std::string message;
        bool clock_reset;     // the recording clock had started
    } cases[] = {
        // The stamp array for no lines is a request for 0 bytes.
        {"empty untimed file", "", "SONG.MOD", 0, "Out of memory error !!\n", false},
        {"untimed file of a Ctrl-Z", "\x1A" "Line 00\n", "SONG.MOD", 0, "Out of memory error !!\n",
         false},
        {"no untimed file", nullptr, "SONG.MOD", 0, "Cannot open SONG.rly" + open_tail, false},
        {"no module", "Line 00\n", "GONE.MOD", 0,
         "Cannot load GONE.MOD !!\nPlease make sure the file is in the current directory.\n", true},
        {"no room for the module", "Line 00\n", "SONG.MOD", 2048, "Out of memory !!\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_run();
        std::error_code ec;
        fs::remove("SONG.rly", ec);
        fs::remove("GONE.rly", ec);
        if (c.untimed) {
            write_file("SONG.rly", c.untimed);
            write_file("GONE.rly", c.untimed);
        }
        uint32_t taken = c.heap_bytes ? farheap_free_bytes() - c.heap_bytes : 0;
        ASSERT_TRUE(farheap_claim(taken));
        tick_count = 1234;
        press_at(10, KEY_SPACE);
        EXPECT_EQ(record(c.module), 255);
        farheap_unclaim(taken);
        EXPECT_EQ(headless_stdout(), c.message);
        EXPECT_EQ(tick_count.load() != 1234, c.clock_reset);
        EXPECT_FALSE(file_exists("SONG.lyr"));
        EXPECT_FALSE(file_exists("GONE.lyr"));
        EXPECT_EQ(vga_get_mode(), VGA_MODE_TEXT);
        EXPECT_EQ(pit_get_vector(), &pit_system_handler);
    }
}

TEST_F(RecordModeTest, FailedSaveKeepsTheOldTimedFile) {
    const std::string old_timed = "5\r\nan earlier recording\r\n";
    const struct {
        const char* what;
        bool folder_in_the_way;
        rlim_t size_limit;  // 0: none
    } cases[] = {
        {"disk full while writing", false, 40},
        {"timed file's name taken by a folder", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_run();
        write_file("SONG.rly", std::string(60, 'x') + "\n" + std::string(60, 'y') + "\n");
        std::error_code ec;
        fs::remove_all("SONG.lyr", ec);
        if (c.folder_in_the_way) {
            fs::create_directory("SONG.lyr");
            write_file("SONG.lyr/inside", old_timed);
        } else {
            write_file("SONG.lyr", old_timed);
        }
        for (uint32_t t : {10u, 20u, 30u}) press_at(t, KEY_SPACE);
        int code;
        if (c.size_limit) {
            // The module and fonts were read already; only the save writes.
            FileSizeLimit limit(c.size_limit);
            code = record();
        } else {
            code = record();
        }
        EXPECT_EQ(code, 255);
        EXPECT_EQ(headless_stdout(), "Cannot write SONG.lyr !!\n");
        EXPECT_EQ(read_file(c.folder_in_the_way ? "SONG.lyr/inside" : "SONG.lyr"), old_timed);
        EXPECT_FALSE(has_temporary_file());
        EXPECT_EQ(vga_get_mode(), VGA_MODE_TEXT);
        EXPECT_EQ(pit_get_vector(), &pit_system_handler);
    }
}

TEST_F(RecordModeTest, RecordedFileReadsBackAsTheSameList) {
    const std::vector<std::string> untimed_files = {
        numbered_lines(3, MARKER_ATS),
        "\xC4\xE3\xBA\xC3 GB2312\n\nswap \x80here\x80\n" + std::string(74, 'z') + "\r\n" +
            MARKER_BLOCKS + "\n",
        numbered_lines(60),  // grows the list past its first 50 entries
    };
    for (const auto& untimed : untimed_files) {
        fresh_run();
        write_file("SONG.rly", untimed);
        for (uint32_t t = 1; t <= 61; ++t) press_at(t * 7, KEY_SPACE);
        ASSERT_EQ(record(), 0);
        std::vector<StampedLine> recorded = list_stamped();  // record mode keeps its list
        ASSERT_FALSE(recorded.empty());
        lyric_list = LyricList{};
        lyr_load_timed("SONG.MOD");
        EXPECT_EQ(list_stamped(), recorded);
        lyric_list = LyricList{};
        lyr_load_raw("SONG.MOD");
        std::vector<std::string> texts;
        for (const auto& l : recorded) texts.push_back(l.text);
        EXPECT_EQ(list_texts(), texts);
        // Stamps rise with the presses.
        for (size_t i = 1; i < recorded.size(); ++i) EXPECT_GT(recorded[i].stamp, recorded[i - 1].stamp);
    }
}

}  // namespace
