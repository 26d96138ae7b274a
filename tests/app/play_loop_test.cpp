// The play loop and its click dispatch on the headless machine: which pixel
// runs which action, the wait after a press, held buttons, the lyric
// advance, the pointer's show count, and the ways the loop ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/mod_player.h"
#include "config/output_config.h"
#include "lyrics/lyric_window.h"
#include "support/mod_fixtures.h"
#include "platform/mouse.h"
#include "platform/pit.h"
#include "screen/screen_fixture.h"

namespace {

constexpr uint16_t LEFT = 1, RIGHT = 2, MIDDLE = 4;

// The play screen after start-up, with the timer hooked, the player ready
// and the pointer shown.
class PlayLoopTest : public PlayScreenTest {
protected:
    // Catalogue of count songs; entry 0's module and timed lyrics exist.
    static void start_screen(int count, const std::string& lyrics = "0\nFirst line\n") {
        show_play_screen(numbered_catalogue(count));
        ASSERT_TRUE(mod_write_file("m0.mod", fixture_four_tones(4)));
        write_file("m0.lyr", lyrics);
        ASSERT_EQ(ptr_reset(), 0);
        ptr_show();
    }

    // Runs the loop until the program ends; returns the exit code.
    static int run_loop() { return exit_code_of([] { app_play_loop(); }); }
};

// ---- The region table ----

enum class Act {
    NONE, CH0, CH1, CH2, CH3, LOUDER, SOFTER, PLAY, STOP, EXIT,
    UP_ONE, DOWN_ONE, PAGE_UP, PAGE_DOWN, SELECT,
};

struct Click {
    int16_t x, y;
    int16_t top;  // top entry when clicked: 15 puts the thumb mid-track
    Act act;
    int16_t entry = -1;  // for SELECT
};

std::ostream& operator<<(std::ostream& os, const Click& c) {
    return os << "(" << c.x << ", " << c.y << ") with top entry " << c.top;
}

// What the actions change, all in one place.
struct Observed {
    uint16_t volume[4];
    int16_t percent;
    uint16_t playing;
    int16_t top, selected;
    uint32_t ticks;
    int exit_code;  // -1 while the program runs
};

Observed observe(int exit_code = -1) {
    Observed o{};
    for (int i = 0; i < 4; ++i) o.volume[i] = mixer_state.channel_volume[i];
    o.percent = mixer_state.volume_percent;
    o.playing = app_state.playing;
    o.top = song_list_view.top_entry;
    o.selected = song_list_view.selected_entry;
    o.ticks = tick_count.load();
    o.exit_code = exit_code;
    return o;
}

class DispatchTest : public PlayLoopTest, public testing::WithParamInterface<Click> {
protected:
    // 40 songs, song 0 playing, volume at 50 %, and the view at the given top
    // entry, some ticks into the song.
    void prepare(int16_t top) {
        start_screen(40);
        play_start();
        ASSERT_EQ(app_state.playing, 1);
        for (int i = 0; i < 10; ++i) play_volume_step(VOLUME_SOFTER);
        while (song_list_view.top_entry + 10 <= top) cat_page_down();
        while (song_list_view.top_entry < top) cat_scroll_down_one();
        ASSERT_EQ(song_list_view.top_entry, top);
        tick_wait(20);
    }
};

TEST_P(DispatchTest, ClickRunsTheActionOfItsRegion) {
    const Click& c = GetParam();
    prepare(c.top);
    Observed before = observe();
    Observed want = before;
    switch (c.act) {
        case Act::NONE: break;
        case Act::CH0: case Act::CH1: case Act::CH2: case Act::CH3:
            want.volume[static_cast<int>(c.act) - static_cast<int>(Act::CH0)] = 0;
            break;
        // A volume step sets every channel's level: 140 at 55 %, 114 at 45 %.
        case Act::LOUDER: want.percent = 55; for (uint16_t& v : want.volume) v = 140; break;
        case Act::SOFTER: want.percent = 45; for (uint16_t& v : want.volume) v = 114; break;
        case Act::PLAY: want.ticks = 0; break;  // started again: the clock is reset
        case Act::STOP: want.playing = 0; want.ticks += 3; break;
        case Act::EXIT: want.exit_code = 0; want.ticks += 3; break;
        case Act::UP_ONE: want.top -= 1; break;
        case Act::DOWN_ONE: want.top += 1; break;
        case Act::PAGE_UP: want.top = want.top - 10 <= 0 ? 0 : want.top - 10; break;
        case Act::PAGE_DOWN: want.top = want.top + 20 < 40 ? want.top + 10 : 30; break;
        case Act::SELECT: want.selected = c.entry; break;
    }

    pointer_state.x = c.x;
    pointer_state.y = c.y;
    pointer_state.left_down = 1;
    int code = -1;
    try {
        app_dispatch_click();
    } catch (const DosExit& e) {
        code = e.code;
    }
    Observed got = observe(code);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got.volume[i], want.volume[i]) << "channel " << i;
    EXPECT_EQ(got.percent, want.percent);
    EXPECT_EQ(got.playing, want.playing);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.selected, want.selected);
    if (c.act == Act::PLAY)
        EXPECT_LT(got.ticks, 3u) << "a restart resets the lyric clock";
    else
        EXPECT_EQ(got.ticks, want.ticks);
    EXPECT_EQ(got.exit_code, want.exit_code);
}

// Thumb mid-track with top entry 15 of 40: p = 15 / 6 + 1 = 3, row 6,
// thumb_y 104. Top entry 0 puts it on row 3 (thumb_y 56), top entry 30 on
// row 10 (thumb_y 168).
const Click CLICKS[] = {
    // Channel indicators, column 55 (x 440..447), rows 2..5 and one more line.
    {440, 32, 15, Act::CH0}, {447, 47, 15, Act::CH0}, {444, 31, 15, Act::NONE},
    {439, 40, 15, Act::NONE}, {448, 40, 15, Act::NONE},
    {444, 48, 15, Act::CH1}, {444, 63, 15, Act::CH1},
    {444, 64, 15, Act::CH2}, {444, 79, 15, Act::CH2},
    {444, 80, 15, Act::CH3}, {444, 96, 15, Act::CH3}, {444, 97, 15, Act::NONE},
    // Volume arrows, column 76.
    {608, 32, 15, Act::LOUDER}, {615, 47, 15, Act::LOUDER}, {607, 40, 15, Act::NONE},
    {616, 40, 15, Act::NONE}, {612, 48, 15, Act::SOFTER}, {612, 63, 15, Act::SOFTER},
    {612, 64, 15, Act::NONE},
    // Buttons, with the pixel line above each and the column left of Play.
    {439, 143, 15, Act::PLAY}, {438, 150, 15, Act::NONE}, {487, 191, 15, Act::PLAY},
    {488, 150, 15, Act::NONE}, {460, 142, 15, Act::NONE}, {460, 192, 15, Act::NONE},
    {504, 143, 15, Act::STOP}, {503, 150, 15, Act::NONE}, {551, 191, 15, Act::STOP},
    {552, 150, 15, Act::NONE},
    {568, 143, 15, Act::EXIT}, {614, 150, 15, Act::EXIT}, {615, 150, 15, Act::NONE},
    {567, 150, 15, Act::NONE}, {590, 191, 15, Act::EXIT}, {590, 192, 15, Act::NONE},
    // The list's arrows, x 407..416; row 49 and row 175 go to the arrows.
    {412, 49, 15, Act::UP_ONE}, {407, 32, 15, Act::UP_ONE}, {416, 40, 15, Act::UP_ONE},
    {406, 40, 15, Act::NONE}, {417, 40, 15, Act::NONE}, {412, 31, 15, Act::NONE},
    {412, 175, 15, Act::DOWN_ONE}, {412, 191, 15, Act::DOWN_ONE}, {412, 192, 15, Act::NONE},
    // The track split at the thumb (thumb_y 104).
    {412, 50, 15, Act::PAGE_UP}, {407, 60, 15, Act::PAGE_UP}, {412, 96, 15, Act::PAGE_UP},
    {412, 97, 15, Act::NONE}, {412, 104, 15, Act::NONE}, {412, 111, 15, Act::NONE},
    {412, 112, 15, Act::PAGE_DOWN}, {416, 174, 15, Act::PAGE_DOWN}, {406, 60, 15, Act::NONE},
    {417, 130, 15, Act::NONE},
    // Thumb in its highest cell: nothing above it to page through.
    {412, 50, 0, Act::NONE}, {412, 63, 0, Act::NONE}, {412, 64, 0, Act::PAGE_DOWN},
    // Thumb in its lowest cell: its top line still pages up, below it nothing.
    {412, 159, 30, Act::PAGE_UP}, {412, 160, 30, Act::PAGE_UP}, {412, 161, 30, Act::NONE},
    {412, 174, 30, Act::NONE}, {412, 175, 30, Act::NONE}, {412, 112, 30, Act::PAGE_UP},
    // Everything else goes to the list, which takes columns 2..49 of rows 2..11.
    {16, 32, 15, Act::SELECT, 15}, {399, 32, 15, Act::SELECT, 15},
    {16, 191, 15, Act::SELECT, 24}, {100, 100, 15, Act::SELECT, 19},
    {400, 40, 15, Act::NONE}, {15, 40, 15, Act::NONE}, {16, 192, 15, Act::NONE},
    {16, 31, 15, Act::NONE}, {300, 300, 15, Act::NONE}, {0, 0, 15, Act::NONE},
    {639, 479, 15, Act::NONE},
};

INSTANTIATE_TEST_SUITE_P(Regions, DispatchTest, testing::ValuesIn(CLICKS));

// ---- The loop ----

struct Held {
    uint32_t ticks;
    int16_t steps;
};

std::ostream& operator<<(std::ostream& os, const Held& h) {
    return os << "held " << h.ticks << " ticks";
}

class HeldButtonTest : public PlayLoopTest, public testing::WithParamInterface<Held> {};

TEST_P(HeldButtonTest, RepeatsOncePerWait) {
    // The list's down arrow, held for some ticks: one step on every pass, and
    // a pass with the button down is the 3-tick wait.
    const Held& c = GetParam();
    start_screen(200);
    uint32_t t0 = headless_now() + 5;
    headless_at(t0, [] { headless_set_mouse(412, 180, LEFT); });
    headless_at(t0 + c.ticks, [] { headless_set_mouse(412, 180, 0); });
    headless_at(t0 + c.ticks + 10, [] { headless_request_quit(); });
    EXPECT_EQ(run_loop(), 0);
    EXPECT_EQ(song_list_view.top_entry, c.steps) << "held " << c.ticks << " ticks";
}

INSTANTIATE_TEST_SUITE_P(Ticks, HeldButtonTest,
                         testing::Values(Held{1, 1}, Held{3, 1}, Held{4, 2}, Held{6, 2},
                                         Held{30, 10}, Held{31, 11}, Held{100, 34}));

TEST_F(PlayLoopTest, HeldVolumeArrowStepsEveryThreeTicksUpToFull) {
    start_screen(3);
    for (int i = 0; i < 4; ++i) play_volume_step(VOLUME_SOFTER);  // 80 %
    uint32_t t0 = headless_now() + 2;
    std::vector<int16_t> seen;
    headless_at(t0, [] { headless_set_mouse(612, 40, LEFT); });
    for (uint32_t k = 0; k < 8; ++k)
        headless_at(t0 + 3 * k + 2, [&] { seen.push_back(mixer_state.volume_percent); });
    headless_at(t0 + 40, [] { headless_request_quit(); });
    EXPECT_EQ(run_loop(), 0);
    EXPECT_EQ(seen, (std::vector<int16_t>{80, 85, 90, 95, 100, 100, 100, 100}));
}

struct Moved {
    int16_t press_x, press_y;  // where the button goes down
    int16_t moved_x, moved_y;  // where the pointer is a tick later, still held
    int16_t steps;
};

std::ostream& operator<<(std::ostream& os, const Moved& m) {
    return os << "pressed at (" << m.press_x << ", " << m.press_y << "), moved to (" << m.moved_x
              << ", " << m.moved_y << ")";
}

class PositionTest : public PlayLoopTest, public testing::WithParamInterface<Moved> {};

TEST_P(PositionTest, TheActionUsesThePositionReadBeforeTheWait) {
    // Released at t0 + 10: passes poll at t0, t0 + 3, t0 + 6 and t0 + 9.
    const Moved& c = GetParam();
    start_screen(100);
    uint32_t t0 = headless_now() + 2;
    headless_at(t0, [c] { headless_set_mouse(c.press_x, c.press_y, LEFT); });
    headless_at(t0 + 1, [c] { headless_set_mouse(c.moved_x, c.moved_y, LEFT); });
    headless_at(t0 + 10, [c] { headless_set_mouse(c.moved_x, c.moved_y, 0); });
    headless_at(t0 + 20, [] { headless_request_quit(); });
    EXPECT_EQ(run_loop(), 0);
    EXPECT_EQ(song_list_view.top_entry, c.steps);
}

INSTANTIATE_TEST_SUITE_P(PressThenMove, PositionTest,
                         testing::Values(Moved{412, 180, 300, 300, 1},
                                         Moved{300, 300, 412, 180, 3}));

struct Pressed {
    uint16_t buttons;  // the driver's button bits
    int16_t steps;
};

std::ostream& operator<<(std::ostream& os, const Pressed& p) {
    return os << "buttons " << p.buttons;
}

class ButtonsTest : public PlayLoopTest, public testing::WithParamInterface<Pressed> {};

TEST_P(ButtonsTest, OnlyTheLeftButtonClicks) {
    const Pressed& c = GetParam();
    start_screen(100);
    uint32_t t0 = headless_now() + 2;
    uint16_t buttons = c.buttons;
    headless_at(t0, [buttons] { headless_set_mouse(412, 180, buttons); });
    headless_at(t0 + 9, [] { headless_set_mouse(412, 180, 0); });
    headless_at(t0 + 20, [] { headless_request_quit(); });
    EXPECT_EQ(run_loop(), 0);
    EXPECT_EQ(song_list_view.top_entry, c.steps) << "buttons " << buttons;
}

INSTANTIATE_TEST_SUITE_P(Bits, ButtonsTest,
                         testing::Values(Pressed{RIGHT, 0}, Pressed{MIDDLE, 0},
                                         Pressed{RIGHT | MIDDLE, 0}, Pressed{LEFT | RIGHT, 3},
                                         Pressed{LEFT, 3}));

TEST_F(PlayLoopTest, PointerShownDuringTheWaitHiddenDuringTheAction) {
    start_screen(3);
    EXPECT_EQ(mouse_show_count(), 0);
    uint32_t t0 = headless_now() + 2;
    std::vector<int> counts;
    // Exit: the wait (t0 .. t0 + 3), then its flash (3 more ticks) with the
    // pointer hidden, then the end.
    headless_at(t0, [] { headless_set_mouse(590, 160, LEFT); });
    headless_at(t0 + 1, [&] { counts.push_back(mouse_show_count()); });
    headless_at(t0 + 5, [&] { counts.push_back(mouse_show_count()); });
    EXPECT_EQ(run_loop(), 0);
    EXPECT_EQ(counts, (std::vector<int>{0, -1}));
    EXPECT_EQ(vga_get_mode(), VGA_MODE_TEXT) << "the Exit button shut down";
    EXPECT_EQ(pit_get_vector(), &pit_system_handler);
}

TEST_F(PlayLoopTest, ClicksLeaveThePointerShown) {
    start_screen(30);
    uint32_t t0 = headless_now() + 2;
    int after = 99;
    headless_at(t0, [] { headless_set_mouse(412, 180, LEFT); });
    headless_at(t0 + 7, [] { headless_set_mouse(412, 180, 0); });
    headless_at(t0 + 12, [&] { after = mouse_show_count(); });
    headless_at(t0 + 13, [] { headless_request_quit(); });
    EXPECT_EQ(run_loop(), 0);
    EXPECT_EQ(song_list_view.top_entry, 3);
    EXPECT_EQ(after, 0);
}

TEST_F(PlayLoopTest, ClosingTheWindowEndsAsExitDoes) {
    start_screen(3);
    uint32_t quit_at = headless_now() + 20;
    headless_at(quit_at, [] { headless_request_quit(); });
    EXPECT_EQ(run_loop(), 0);
    // The Exit flash, then shutdown: text mode and the system's timer back.
    EXPECT_EQ(headless_now(), quit_at + 3);
    EXPECT_EQ(vga_get_mode(), VGA_MODE_TEXT);
    EXPECT_EQ(pit_get_vector(), &pit_system_handler);
    EXPECT_EQ(headless_stdout(), "");
}

TEST_F(PlayLoopTest, IdleLoopSleepsTickByTick) {
    // Each pass without input waits for the next tick: 200 ticks pass, and
    // the unchanged screen is not presented again and again.
    start_screen(3);
    int presents_at_start = -1, presents_later = -1;
    headless_at(10, [&] { presents_at_start = headless_present_count(); });
    headless_at(200, [&] { presents_later = headless_present_count(); });
    headless_at(201, [] { headless_request_quit(); });
    EXPECT_EQ(run_loop(), 0);
    EXPECT_EQ(presents_at_start, 1);
    EXPECT_EQ(presents_later, 1);
}

// ---- Lyrics ----

// A timed lyrics file from (stamp, text) records.
std::string timed_file(const std::vector<std::pair<uint32_t, std::string>>& records) {
    std::string text;
    for (const auto& r : records) text += std::to_string(r.first) + "\r\n" + r.second + "\r\n";
    return text;
}

class LoopLyricsTest : public PlayLoopTest {
protected:
    // Lyrics read and their first page shown as play_start would, without a
    // module: the timer ticks drive the lyric clock directly.
    void start_lyrics(const std::vector<std::pair<uint32_t, std::string>>& records) {
        start_screen(3, timed_file(records));
        lyr_load_timed("m0.mod");
        lyr_show_first_page();
        tick_reset();
        app_state.playing = 1;
    }
};

TEST_F(LoopLyricsTest, DueLinesAdvanceOnePerPass) {
    // Five lines all due at once: without input, consecutive passes take
    // them one by one before the next tick.
    start_lyrics({{0, "one"}, {0, "two"}, {0, "three"}, {0, "four"}, {0, "five"}});
    int16_t at_first_tick = -2;
    headless_at(headless_now() + 1, [&] { at_first_tick = lyric_list.current; });
    headless_at(headless_now() + 2, [] { headless_request_quit(); });
    EXPECT_EQ(run_loop(), 0);
    EXPECT_EQ(at_first_tick, 4);
}

TEST_F(LoopLyricsTest, HeldButtonShowsThatEachPassAdvancesAtMostOneLine) {
    // With the button held on empty screen every pass waits 3 ticks, so the
    // five due lines come one every 3 ticks.
    start_lyrics({{0, "one"}, {0, "two"}, {0, "three"}, {0, "four"}, {0, "five"}});
    headless_set_mouse(300, 300, LEFT);
    uint32_t t0 = headless_now();
    std::vector<int16_t> seen;
    for (uint32_t k = 0; k < 7; ++k)
        headless_at(t0 + 3 * k + 2, [&] { seen.push_back(lyric_list.current); });
    headless_at(t0 + 25, [] { headless_set_mouse(300, 300, 0); });
    headless_at(t0 + 30, [] { headless_request_quit(); });
    EXPECT_EQ(run_loop(), 0);
    EXPECT_EQ(seen, (std::vector<int16_t>{-1, 0, 1, 2, 3, 4, 4}));
}

TEST_F(LoopLyricsTest, LineBecomesCurrentAtItsStamp) {
    // Lyric time is ticks x 5.5: stamp 55 is due at tick 10, 56 at tick 11.
    start_lyrics({{0, "one"}, {55, "two"}, {56, "three"}, {1000000, "four"}});
    std::vector<int16_t> seen;
    for (uint32_t t : {1u, 10u, 11u, 12u, 100u})
        headless_at(t, [&] { seen.push_back(lyric_list.current); });
    headless_at(101, [] { headless_request_quit(); });
    EXPECT_EQ(run_loop(), 0);
    // Each check runs as its tick begins, before that tick is counted.
    EXPECT_EQ(seen, (std::vector<int16_t>{0, 0, 1, 2, 2}));
}

TEST_F(LoopLyricsTest, LastLineWithoutMarkerPlaysOn) {
    start_lyrics({{0, "one"}, {11, "two"}});
    uint16_t playing_later = 0;
    int16_t current_later = -2;
    headless_at(300, [&] {
        playing_later = app_state.playing;
        current_later = lyric_list.current;
    });
    headless_at(301, [] { headless_request_quit(); });
    EXPECT_EQ(run_loop(), 0);
    EXPECT_EQ(current_later, 1);
    EXPECT_EQ(playing_later, 1);
}

TEST_F(LoopLyricsTest, EndMarkerStopsTheSongAndTheLoopGoesOn) {
    start_lyrics({{0, "one"}, {11, "two"}, {22, "@ END-SONG @"}});
    uint16_t playing_later = 1;
    headless_at(50, [&] { playing_later = app_state.playing; });
    headless_at(60, [] { headless_set_mouse(412, 180, LEFT); });  // the list is still live
    headless_at(61, [] { headless_set_mouse(412, 180, 0); });
    headless_at(70, [] { headless_request_quit(); });
    EXPECT_EQ(run_loop(), 0);
    EXPECT_EQ(playing_later, 0);
}

TEST_F(LoopLyricsTest, TheStopAtTheMarkerRunsWithThePointerStillHidden) {
    // The marker's stamp 22 is due at tick 4; the Stop button's flash then
    // takes ticks 4 to 7, drawn while the pointer stays hidden from the
    // advance on.
    start_lyrics({{0, "one"}, {22, "@ END-SONG @"}});
    int during_stop = 99, after = 99;
    uint16_t playing_during_stop = 0;
    headless_at(5, [&] {
        during_stop = mouse_show_count();
        playing_during_stop = app_state.playing;
    });
    headless_at(20, [&] { after = mouse_show_count(); });
    headless_at(21, [] { headless_request_quit(); });
    EXPECT_EQ(run_loop(), 0);
    EXPECT_EQ(playing_during_stop, 1) << "still inside the stop";
    EXPECT_EQ(during_stop, -1) << "never shown between the advance and the stop";
    EXPECT_EQ(after, 0);
    EXPECT_EQ(app_state.playing, 0);
}

TEST_F(LoopLyricsTest, NothingIsDueWhileNoSongPlays) {
    start_lyrics({{0, "one"}, {0, "two"}});
    app_state.playing = 0;
    headless_at(20, [] { headless_request_quit(); });
    EXPECT_EQ(run_loop(), 0);
    EXPECT_EQ(lyric_list.current, -1);
}

}  // namespace
