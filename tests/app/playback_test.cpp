// Play, Stop and Exit, the channel indicators and the volume arrows, on the
// play screen of the headless machine with a real module playing.
#include "app/playback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "player/mod_player.h"
#include "app/tick_clock.h"
#include "catalog/catalogue.h"
#include "catalog/song_list.h"
#include "config/output_config.h"
#include "console/console.h"
#include "console/glyphs.h"
#include "lyrics/lyric_files.h"
#include "lyrics/lyric_window.h"
#include "platform/audio.h"
#include "platform/farheap.h"
#include "platform/idle.h"
#include "platform/pit.h"
#include "platform/vga.h"
#include "screen/buttons.h"
#include "screen/main_screen.h"
#include "storage/storage_blocks.h"
#include "support/cells.h"
#include "support/font_fixture.h"
#include "support/mod_fixtures.h"
#include "support/test_machine.h"

namespace {

constexpr int RATE = 22050;
// Each entry is a time on one line and its text on the next. The end marker is an entry too, which
// is why the tests expect a line_count of 3 although only two lines are sung.
constexpr const char* LYRICS = "0\nLine one\n300\nLine two\n90000\n@ END-SONG @\n";

// Each test starts from fresh global state on the drawn play screen, with one song in the
// catalogue and nothing playing. The tests then call the play functions directly and check four
// things: the globals, the pixels of the frame, the timer vector and the sound pulled from the
// headless audio. Time moves only when a test idles, pulls frames or calls something that waits,
// so ticks can be counted exactly.
class PlaybackTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        console_fresh_start();
        // These globals outlive a test, so they are assigned fresh values here. Otherwise a mute,
        // a volume or a playing flag would carry over into the next test.
        app_state = AppState{};
        mixer_state = MixerState{};
        catalogue = Catalogue{};
        song_list_view = SongListView{};
        lyric_list = LyricList{};
        tick_count = 0;
        // The output rate has to be the RATE that channel_amplitudes measures with, or the tones
        // would be looked for at the wrong frequencies.
        output_config = OutputConfig{7, RATE};
        copy_fonts_here();
        ASSERT_EQ(fstore_init(), 0);
        ASSERT_EQ(con_open(1), 0);
        mod_init();
        tick_install();
        headless_set_tick_limit(100000);
        // The catalogue file must exist before cat_load reads it. The module and the lyrics can
        // follow later, because play_start is what opens them; the tests for missing files rely on
        // this and delete them after SetUp.
        write_file("Cantovo.CAT", "song.mod The song\r\n");
        cat_load();
        scr_draw_main();
        // A long song, so that it plays through every test.
        ASSERT_TRUE(mod_write_file("song.mod", fixture_four_tones(16)));
        write_file("song.lyr", LYRICS);
    }

    void TearDown() override {
        app_shutdown();
        MachineTest::TearDown();
    }

    // Copies the whole frame, one byte per pixel, so comparing two snapshots catches a change
    // anywhere on the screen.
    static std::vector<uint8_t> snapshot() { return {vga_frame(), vga_frame() + VGA_WIDTH * VGA_HEIGHT}; }

    static testing::AssertionResult shows(int col, int row, uint16_t code, int fg, int bg) {
        std::string why;
        if (cell_shows(vga_frame(), build_fonts(), col, row, code, fg, bg, &why))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << why;
    }

    static testing::AssertionResult shows_text(int col, int row, const std::string& text, int fg, int bg) {
        for (size_t i = 0; i < text.size(); ++i) {
            // The cast to uint8_t keeps codes above 127 from being sign-extended: 0x80 in a signed
            // char would otherwise become 0xFF80. Spaces are compared like other characters, so
            // trailing ones in the expected text prove that older characters were erased.
            auto r = shows(col + static_cast<int>(i), row, static_cast<uint8_t>(text[i]), fg, bg);
            if (!r) return r << " (character " << i << " of \"" << text << "\")";
        }
        return testing::AssertionSuccess();
    }

    // A button face: n + 2 by 3 cells of colour face, the label in white.
    static testing::AssertionResult button(const std::string& label, int col, int row, int face) {
        // For "Play" at (55, 9), i runs from 0 to 5 and j from 0 to 2, covering columns 55 to 60
        // and rows 9 to 11. The label takes columns 56 to 59 of row 10, and every other cell must
        // be plain face colour.
        for (int i = 0; i <= static_cast<int>(label.size()) + 1; ++i)
            for (int j = 0; j <= 2; ++j) {
                bool label_cell = j == 1 && i >= 1 && i <= static_cast<int>(label.size());
                if (label_cell) {
                    auto r = shows(col + i, row + j, static_cast<uint8_t>(label[i - 1]), 15, face);
                    if (!r) return r << " in button " << label;
                } else if (!cell_is_filled(vga_frame(), col + i, row + j, face)) {
                    return testing::AssertionFailure() << "button " << label << " cell (" << col + i
                                                       << ", " << row + j << ") not all " << face;
                }
            }
        return testing::AssertionSuccess();
    }

    // Pulls this many frames, mixes them to mono and measures the strength of each fixture tone.
    // Each module channel plays its own pitch, so entry c tells how loud channel c + 1 is. The
    // pull also moves the song on, so two calls measure different stretches of it.
    static std::vector<double> channel_amplitudes(int frames) {
        std::vector<double> mono = audio_mono(pull_frames(frames), headless_audio_channels());
        std::vector<double> amps;
        for (uint16_t period : FIXTURE_PERIODS)
            amps.push_back(tone_amplitude(mono, RATE, fixture_tone_hz(period)));
        return amps;
    }

    static void expect_levels(uint16_t level) {
        for (int i = 0; i < 4; ++i) EXPECT_EQ(mixer_state.channel_volume[i], level) << i;
    }
};

TEST_F(PlaybackTest, LevelForEveryPercentage) {
    // The level is the percentage of 255 with the fraction dropped: 5% is 12.75 and gives 12, 50%
    // is 127.5 and gives 127, 95% is 242.25 and gives 242.
    const uint16_t expected[21] = {0,   12,  25,  38,  51,  63,  76,  89,  102, 114, 127,
                                   140, 153, 165, 178, 191, 204, 216, 229, 242, 255};
    for (int i = 0; i <= 20; ++i) {
        mixer_state.volume_percent = static_cast<int16_t>(i * VOLUME_STEP);
        EXPECT_EQ(play_level_for_percent(), expected[i]) << i * VOLUME_STEP << "%";
    }
}

TEST_F(PlaybackTest, ButtonsAreDrawnNormalAndPressed) {
    struct ButtonCase {
        void (*draw)(const char*, int16_t, int16_t);
        int face;
    };
    for (ButtonCase c : {ButtonCase{&play_draw_button_pressed, 4}, ButtonCase{&play_draw_button, 3}}) {
        c.draw("Play", 55, 9);
        EXPECT_TRUE(button("Play", 55, 9, c.face));
        // Drawing a button leaves the console colours set to white on the face colour, so text
        // printed afterwards without setting colours would take them over.
        EXPECT_EQ(console_state.fg_colour, 15);
        EXPECT_EQ(console_state.bg_colour, c.face);
        // Twelve letters make a face of 14 cells, columns 20 to 33 and rows 25 to 27. Columns 19
        // and 34 of the middle row are therefore the nearest cells outside it.
        c.draw("Longer label", 20, 25);
        EXPECT_TRUE(button("Longer label", 20, 25, c.face));
    }
    // Nothing beside the face: the cells left and right of it stay black.
    EXPECT_TRUE(cell_is_filled(vga_frame(), 19, 26, 0));
    EXPECT_TRUE(cell_is_filled(vga_frame(), 34, 26, 0));
}

TEST_F(PlaybackTest, StepsDownShowThePercentageAndSetEveryLevel) {
    con_set_fg(5);
    con_set_bg(4);
    con_put_string_at("XXXX", 70, 3);
    play_volume_step(VOLUME_SOFTER);
    EXPECT_EQ(mixer_state.volume_percent, 95);
    expect_levels(242);
    EXPECT_TRUE(shows_text(70, 3, "95% ", 15, 0));
    for (int i = 0; i < 9; ++i) play_volume_step(VOLUME_SOFTER);
    EXPECT_EQ(mixer_state.volume_percent, 50);
    expect_levels(127);
    EXPECT_TRUE(shows_text(70, 3, "50% ", 15, 0));
    for (int i = 0; i < 10; ++i) play_volume_step(VOLUME_SOFTER);
    expect_levels(0);
    EXPECT_TRUE(shows_text(70, 3, "0%  ", 15, 0));
    play_volume_step(VOLUME_LOUDER);
    expect_levels(12);
    EXPECT_TRUE(shows_text(70, 3, "5%  ", 15, 0));
    for (int i = 0; i < 19; ++i) play_volume_step(VOLUME_LOUDER);
    expect_levels(255);
    EXPECT_TRUE(shows_text(70, 3, "100%", 15, 0));
}

TEST_F(PlaybackTest, StepsBeyondTheEndsChangeAndDrawNothing) {
    std::vector<uint8_t> before = snapshot();
    play_volume_step(VOLUME_LOUDER);
    EXPECT_EQ(mixer_state.volume_percent, 100);
    expect_levels(255);
    EXPECT_EQ(snapshot(), before);
    for (int i = 0; i < 20; ++i) play_volume_step(VOLUME_SOFTER);
    mixer_state.channel_volume[1] = 0;
    before = snapshot();
    play_volume_step(VOLUME_SOFTER);
    EXPECT_EQ(mixer_state.volume_percent, 0);
    EXPECT_EQ(snapshot(), before);
    play_volume_step(2);  // no such direction
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(mixer_state.volume_percent, 0);
}

TEST_F(PlaybackTest, MutedChannelPlaysAgainAfterAStepWithItsIndicatorBlank) {
    EXPECT_TRUE(shows(55, 3, 13, 15, 3));
    play_toggle_channel(1);
    EXPECT_EQ(mixer_state.channel_volume[1], 0);
    EXPECT_TRUE(shows(55, 3, ' ', 15, 3));
    play_volume_step(VOLUME_SOFTER);
    expect_levels(242);
    EXPECT_TRUE(shows(55, 3, ' ', 15, 3)) << "the indicators are not redrawn";
    play_toggle_channel(1);
    EXPECT_EQ(mixer_state.channel_volume[1], 0);
    EXPECT_TRUE(shows(55, 3, ' ', 15, 3));
    play_toggle_channel(1);
    EXPECT_EQ(mixer_state.channel_volume[1], 242);
    EXPECT_TRUE(shows(55, 3, 13, 15, 3));
    for (int i : {0, 2, 3}) EXPECT_TRUE(shows(55, 2 + i, 13, 15, 3)) << i;
}

TEST_F(PlaybackTest, AtZeroPercentIndicatorsShowTheNoteWithLevelZero) {
    play_toggle_channel(2);
    for (int i = 0; i < 20; ++i) play_volume_step(VOLUME_SOFTER);
    expect_levels(0);
    play_toggle_channel(0);  // shows the note
    EXPECT_EQ(mixer_state.channel_volume[0], 0);
    EXPECT_TRUE(shows(55, 2, 13, 15, 3));
    play_toggle_channel(2);  // was blank
    EXPECT_EQ(mixer_state.channel_volume[2], 0);
    EXPECT_TRUE(shows(55, 4, 13, 15, 3));
}

TEST_F(PlaybackTest, IndicatorRowsMuteTheModuleChannelsInReverse) {
    play_start();
    for (int i = 0; i < 4; ++i) {
        play_toggle_channel(i);
        // One tick of sound is discarded after the toggle, so that the measurement covers only
        // sound made with the new level.
        pull_frames(fixture_frames_per_tick(RATE));
        std::vector<double> amps = channel_amplitudes(RATE / 4);
        for (int c = 0; c < 4; ++c) {
            // Indicator i belongs to module channel index 3 - i: the top row, i = 0, silences the
            // fourth channel.
            if (c == 3 - i)
                EXPECT_LT(amps[c], 5.0) << "Track " << i + 1 << " silences channel " << 4 - i;
            else
                EXPECT_GT(amps[c], 500.0) << "Track " << i + 1 << ", channel " << c + 1;
        }
        // Unmutes the channel again, so that each pass has exactly one silent channel.
        play_toggle_channel(i);
    }
}

TEST_F(PlaybackTest, VolumeStepsReachThePlayingSong) {
    play_start();
    std::vector<double> full = channel_amplitudes(RATE / 4);
    for (int i = 0; i < 10; ++i) play_volume_step(VOLUME_SOFTER);
    pull_frames(fixture_frames_per_tick(RATE));
    std::vector<double> half = channel_amplitudes(RATE / 4);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(half[c] / full[c], 0.5, 0.03) << c + 1;
}

TEST_F(PlaybackTest, StartLoadsLyricsResetsTheClockAndSendsTheLevels) {
    play_toggle_channel(2);  // module channel 2 muted before the start
    // A stale, large count makes the reset visible; the check below leaves room for one tick
    // passing during the start.
    tick_count = 5000;
    play_start();
    EXPECT_EQ(app_state.playing, 1);
    EXPECT_TRUE(button("Play", 55, 9, 4));
    EXPECT_EQ(lyric_list.line_count, 3);
    EXPECT_TRUE(shows_text(2, 15, "Line one", 15, 0));
    EXPECT_LT(tick_count.load(), 2u);
    EXPECT_TRUE(audio_is_open());
    std::vector<double> amps = channel_amplitudes(RATE / 2);
    EXPECT_GT(amps[0], 500.0);
    EXPECT_LT(amps[1], 5.0) << "the mute was sent after the start";
    EXPECT_GT(amps[2], 500.0);
    EXPECT_GT(amps[3], 500.0);
    // The lyric clock runs with the audio.
    for (int i = 0; i < 40; ++i) platform_idle();
    // Each idle call adds one tick and the audio pulled above adds its own time: half a second at
    // about 18.2 ticks a second is 9.1, so roughly 49 in all.
    EXPECT_NEAR(static_cast<double>(tick_count.load()), 40.0 + RATE / 2 * PIT_TICK_HZ / RATE, 1.5);
}

TEST_F(PlaybackTest, PlayWhilePlayingFlashesStopAndStartsOver) {
    // 3.84 s of song: 70 timer ticks.
    ASSERT_TRUE(mod_write_file("song.mod", fixture_four_tones(3)));
    play_start();
    play_toggle_channel(3);
    for (int i = 0; i < 50; ++i) platform_idle();
    // Marks a line as current, so that finding -1 afterwards proves the list was built anew.
    lyric_list.current = 0;

    // The probes are queued before play_start because it only returns after its wait. They run at
    // the next three ticks while it waits, and at least two must fire and find Stop pressed.
    uint32_t now = headless_now();
    std::vector<bool> stop_pressed;
    for (uint32_t t = now + 1; t <= now + 3; ++t)
        headless_at(t, [&] { stop_pressed.push_back(static_cast<bool>(button("Stop", 63, 9, 4))); });
    int presents = headless_present_count();
    play_start();
    EXPECT_GE(stop_pressed.size(), 2u);
    for (bool pressed : stop_pressed) EXPECT_TRUE(pressed) << "Stop stays pressed during the wait";
    EXPECT_GT(headless_present_count(), presents) << "the flash was on screen";
    EXPECT_TRUE(button("Stop", 63, 9, 3));
    EXPECT_TRUE(button("Play", 55, 9, 4));
    EXPECT_EQ(app_state.playing, 1);
    EXPECT_EQ(lyric_list.current, -1) << "lyrics read again";
    EXPECT_EQ(lyric_list.line_count, 3);
    EXPECT_LT(tick_count.load(), 2u);
    // From the beginning: 100 ticks into the first run would be past its end.
    for (int i = 0; i < 50; ++i) platform_idle();
    std::vector<double> amps = channel_amplitudes(RATE / 8);
    EXPECT_LT(amps[0], 5.0) << "Track 4 mutes channel 1, sent again after the start";
    EXPECT_GT(amps[3], 500.0) << "still sounding: the song started over";
}

TEST_F(PlaybackTest, StopFlashesStopsTheSongAndReleasesTheLyrics) {
    uint32_t free_before = farheap_free_bytes();
    play_start();
    EXPECT_LT(farheap_free_bytes(), free_before);
    for (int i = 0; i < 10; ++i) platform_idle();
    // Makes the first line current and draws it on background 1, so that there is a mark for
    // play_stop to remove.
    lyric_list.current = 0;
    lyr_draw_current(15, 1);
    ASSERT_TRUE(shows_text(2, 15, "Line one", 15, 1));
    uint32_t now = headless_now();
    bool pressed = false;
    headless_at(now + 2, [&] { pressed = static_cast<bool>(button("Stop", 63, 9, 4)); });
    play_stop();
    EXPECT_TRUE(pressed);
    EXPECT_GE(headless_now() - now, 2u);
    EXPECT_LE(headless_now() - now, 3u);
    EXPECT_TRUE(button("Stop", 63, 9, 3));
    EXPECT_TRUE(button("Play", 55, 9, 3));
    EXPECT_TRUE(shows_text(2, 15, "Line one", 15, 0)) << "the current line unmarked";
    EXPECT_TRUE(shows_text(2, 16, "Line two", 15, 0)) << "the text stays";
    EXPECT_FALSE(audio_is_open());
    // Stopping gives the timer back to the program's own tick handler, not to the system's; only
    // the shutdown goes that far.
    EXPECT_EQ(pit_get_vector(), &tick_interrupt);
    EXPECT_EQ(farheap_free_bytes(), free_before) << "module and lyric list released";
    EXPECT_EQ(app_state.playing, 0);
}

TEST_F(PlaybackTest, StopLeavesTheLastLineMarkedAndRecordModeKeepsTheList) {
    app_state.record_mode = 1;
    play_start();
    lyric_list.current = 1;
    // Shortening the count makes index 1 the last line, the case in which play_stop leaves the
    // mark alone.
    lyric_list.line_count = 2;  // "Line two" is the last line
    lyr_draw_current(15, 1);
    play_stop();
    EXPECT_TRUE(shows_text(2, 16, "Line two", 15, 1)) << "the last line is not redrawn";
    ASSERT_NE(lyric_list.lines, nullptr) << "record mode keeps the list for writing";
    EXPECT_STREQ(lyric_list.lines[0], "Line one");
    EXPECT_EQ(app_state.playing, 0);
}

TEST_F(PlaybackTest, StopWithNothingPlayingDoesNothing) {
    std::vector<uint8_t> before = snapshot();
    uint32_t now = headless_now();
    play_stop();
    EXPECT_EQ(headless_now(), now) << "no flash wait";
    EXPECT_EQ(snapshot(), before);
}

TEST_F(PlaybackTest, ExitWhilePlayingFlashesExitAndShutsDown) {
    play_start();
    for (int i = 0; i < 5; ++i) platform_idle();
    bool play_normal = false, exit_pressed = false;
    uint32_t now = headless_now();
    // Looks at the buttons in the middle of the flash, since play_exit ends in text mode and
    // nothing of the play screen can be checked after it.
    headless_at(now + 2, [&] {
        play_normal = static_cast<bool>(button("Play", 55, 9, 3));
        exit_pressed = static_cast<bool>(button("Exit", 71, 9, 4));
    });
    play_exit();
    EXPECT_TRUE(play_normal);
    EXPECT_TRUE(exit_pressed);
    EXPECT_FALSE(audio_is_open()) << "the player stopped";
    EXPECT_EQ(pit_get_vector(), &pit_system_handler) << "timer back to the system";
    EXPECT_EQ(vga_get_mode(), VGA_MODE_TEXT);
}

TEST_F(PlaybackTest, MissingModuleWithItsLyricsEndsWithCannotLoad) {
    std::remove("song.mod");
    int code = exit_code_of([] { play_start(); });
    EXPECT_EQ(code, 255);
    EXPECT_EQ(headless_stdout(),
              "Cannot load song.mod !!\nPlease make sure the file is in the current directory.\n");
    EXPECT_EQ(lyric_list.line_count, 3) << "the lyrics were read first";
    EXPECT_EQ(vga_get_mode(), VGA_MODE_TEXT);
    EXPECT_EQ(pit_get_vector(), &pit_system_handler);
}

TEST_F(PlaybackTest, MissingLyricsEndBeforeTheModuleIsTouched) {
    std::remove("song.lyr");
    int code = exit_code_of([] { play_start(); });
    EXPECT_EQ(code, 255);
    // Searching backwards from position 0 can match only at the start, so this checks how the
    // message begins and leaves the rest open.
    EXPECT_EQ(headless_stdout().rfind("Cannot open song.lyr !!", 0), 0u) << headless_stdout();
    EXPECT_EQ(headless_audio_rate(), 0) << "no audio stream was ever opened";
}

TEST_F(PlaybackTest, NoRoomForTheModuleEndsWithOutOfMemory) {
    // Leave the far heap room for the lyrics but not for the module.
    std::vector<void*> taken;
    // Fills the heap in blocks of at most 60000 bytes until no more than 8192 are free. With
    // 100000 free, the first pass wants 91808 and takes 60000, and a later one takes the rest.
    while (farheap_free_bytes() > 8192) {
        uint32_t want = farheap_free_bytes() - 8192;
        void* block = farheap_alloc(want > 60000 ? 60000 : want);
        ASSERT_NE(block, nullptr);
        taken.push_back(block);
    }
    int code = exit_code_of([] { play_start(); });
    EXPECT_EQ(code, 255);
    EXPECT_EQ(headless_stdout(), "Out of memory !!\n");
    // A full line count shows that the lyrics still fitted, so it was the module that ran out of
    // memory.
    EXPECT_EQ(lyric_list.line_count, 3);
    for (void* block : taken) farheap_free(block);
}

// The check before a party starts a song: it says what Play would end the
// program on, to the byte of memory, and keeps and plays nothing.
TEST_F(PlaybackTest, TheCheckSaysWhatPlayWouldEndTheProgramOn) {
    uint32_t start = farheap_free_bytes();
    EXPECT_EQ(play_why_unplayable(0), "");
    EXPECT_EQ(farheap_free_bytes(), start);
    EXPECT_EQ(headless_audio_rate(), 0) << "no stream opened";
    play_start();
    uint32_t needed = start - farheap_free_bytes();
    play_stop();
    // Exactly the room the song takes, then a byte less.
    ASSERT_TRUE(farheap_claim(start - needed));
    EXPECT_EQ(play_why_unplayable(0), "");
    play_start();
    EXPECT_EQ(app_state.playing, 1);
    EXPECT_EQ(play_why_unplayable(0), "") << "nothing is said while a song plays";
    play_stop();
    ASSERT_TRUE(farheap_claim(1));
    EXPECT_EQ(play_why_unplayable(0), "it does not fit in memory");
    ASSERT_TRUE(farheap_claim(needed - 64));
    EXPECT_EQ(play_why_unplayable(0), "its lyrics do not fit in memory");
    farheap_unclaim((start - needed) + 1 + (needed - 64));

    std::vector<uint8_t> eight = mod_encode(fixture_four_tones());
    std::memcpy(eight.data() + 1080, "8CHN", 4);
    const struct {
        const char* what;
        std::function<void()> make;
        const char* why;
    } cases[] = {
        {"no lyrics", [] { std::remove("song.lyr"); }, "song.lyr cannot be opened"},
        {"no module", [] { std::remove("song.mod"); }, "song.mod cannot be loaded"},
        {"eight channels", [&] { write_file("song.mod", std::string(eight.begin(), eight.end())); },
         "song.mod cannot be loaded"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(mod_write_file("song.mod", fixture_four_tones(16)));
        write_file("song.lyr", LYRICS);
        c.make();
        EXPECT_EQ(play_why_unplayable(0), c.why) << c.what;
        EXPECT_EQ(farheap_free_bytes(), start) << c.what;
    }
    EXPECT_EQ(headless_stdout(), "");
    // And Play itself still ends the program on such a song.
    EXPECT_EQ(exit_code_of([] { play_start(); }), 255);
}

}  // namespace
