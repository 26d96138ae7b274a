// The score, whole runs of the program on the headless machine with a
// scripted microphone: S and C and the title, the score of singers in and
// out of tune, in another key and pace, late and with a slow microphone,
// what Cantovo.SCO and the lyric window get, a missing or lost microphone,
// and the screen: the lane in the song list's region only, and the list
// given back as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/app.h"
#include "app/app_stage.h"
#include "app/play_hooks.h"
#include "app/play_loop.h"
#include "sing/sing_calibrate.h"
#include "sing/sing_lane.h"
#include "sing/sing_session.h"
#include "catalog/song_list.h"
#include "lyrics/lyric_files.h"
#include "platform/headless/headless.h"
#include "platform/mic.h"
#include "player/mod_player.h"
#include "platform/vga.h"
#include "support/cells.h"
#include "support/program_state.h"
#include "support/sing_fixture.h"
#include "support/test_machine.h"

namespace {

constexpr int RATE = 22050;
constexpr uint16_t KEY_S = 0x1F73;
constexpr uint16_t KEY_SHIFT_S = 0x1F53;
constexpr uint16_t KEY_C = 0x2E63;
constexpr uint16_t KEY_L = 0x266C;
constexpr uint16_t KEY_DOWN = 0x0C2D;  // '-'
constexpr uint16_t KEY_SLOWER = 0x1A5B;  // '['
constexpr uint32_t PLAY_AT = 5;
// The song ends by its end marker about 140 ticks after Play.
constexpr uint32_t AFTER_SONG = 180;

struct SongRun {
    std::vector<uint16_t> keys;              // typed the tick before Play
    std::function<float(int64_t)> mic;       // null: no microphone
    int64_t mic_latency_ns = 0;
    std::map<uint32_t, std::function<void()>> at;  // ticks after Play
    uint32_t exit_after = AFTER_SONG;
    bool play = true;
};

class SingTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        copy_fonts_here();
        sing_fixture_folder(RATE);
    }

    static int run(const SongRun& r) {
        reset_program_state();
        headless_set_mic(r.mic, r.mic_latency_ns);
        headless_set_tick_limit(PLAY_AT + r.exit_after + 600);
        headless_at(PLAY_AT - 1, [keys = r.keys] {
            for (uint16_t k : keys) headless_queue_key(k);
        });
        if (r.play) {
            headless_at(PLAY_AT, [] { headless_set_mouse(460, 160, 1); });
            headless_at(PLAY_AT + 1, [] { headless_set_mouse(460, 160, 0); });
        }
        for (const auto& [tick, action] : r.at) headless_at(PLAY_AT + tick, action);
        headless_at(PLAY_AT + r.exit_after, [] { headless_set_mouse(592, 160, 1); });
        char program[] = "cantovo";
        char* argv[] = {program, nullptr};
        return exit_code_of([&] { app_main(1, argv); });
    }

    // The fields of Cantovo.SCO's lines.
    static std::vector<std::vector<std::string>> score_lines() {
        std::vector<std::vector<std::string>> lines;
        std::istringstream in(read_file("Cantovo.SCO"));
        std::string line;
        while (std::getline(in, line)) {
            EXPECT_FALSE(line.empty() || line.back() != '\r') << "not a DOS line: " << line;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::vector<std::string> fields;
            std::istringstream f(line);
            for (std::string field; std::getline(f, field, '\t');) fields.push_back(field);
            lines.push_back(fields);
        }
        return lines;
    }

    // The score of one run of the song, from the file's last line (of six
    // fields, or five as lines were before the levels).
    static int score_of(const SongRun& r) {
        EXPECT_EQ(run(r), 0) << headless_stdout();
        auto lines = score_lines();
        if (lines.empty() || (lines.back().size() != 5 && lines.back().size() != 6)) {
            ADD_FAILURE() << "no score line";
            return -1;
        }
        return std::stoi(lines.back()[3]);
    }

    static SongRun singing(const SingSinger& singer, std::vector<uint16_t> keys = {KEY_S}) {
        SongRun r;
        r.keys = std::move(keys);
        r.mic = sing_fixture_singer(singer);
        return r;
    }

    // The lyric window's row (15..27) shows text from column 2, white on black.
    static testing::AssertionResult window_shows(int row, const std::string& text) {
        for (size_t i = 0; i < text.size(); ++i) {
            std::string why;
            if (!cell_shows(vga_frame(), build_fonts(), 2 + static_cast<int>(i), row,
                            static_cast<uint8_t>(text[i]), 15, 0, &why))
                return testing::AssertionFailure() << "row " << row << " does not show \"" << text << "\": " << why;
        }
        return testing::AssertionSuccess();
    }

    static std::vector<uint8_t> frame_copy() { return std::vector<uint8_t>(vga_frame(), vga_frame() + VGA_WIDTH * VGA_HEIGHT); }
};

bool in_lane(int x, int y) {
    return x >= LANE_X && x < LANE_X + LANE_WIDTH && y >= LANE_Y && y < LANE_Y + LANE_HEIGHT;
}

TEST_F(SingTest, SSwitchesScoringForTheRunAndTheTitleSaysSo) {
    reset_program_state();
    struct Step {
        uint16_t key;
        const char* title;
    };
    for (Step s : {Step{KEY_S, "Cantovo - score on"}, Step{KEY_DOWN, "Cantovo - key -1, score on"},
                   Step{KEY_SHIFT_S, "Cantovo - key -1"}, Step{KEY_S, "Cantovo - key -1, score on"}}) {
        EXPECT_TRUE(app_handle_key(s.key));
        EXPECT_EQ(headless_caption(), s.title);
    }
    EXPECT_TRUE(sing_is_on());
    // Nothing plays: nothing is open, and the loop may sleep for input.
    EXPECT_EQ(headless_mic_opens(), 0);
    EXPECT_EQ(hooks_wait_limit(), UINT32_MAX);
    EXPECT_FALSE(app_handle_key(0x1E61));  // 'a' is nobody's
    sing_shutdown(app_stage());
}

TEST_F(SingTest, LStepsTheLevelWhileTheScoreIsOn) {
    reset_program_state();
    EXPECT_FALSE(app_handle_key(KEY_L)) << "off, L is nobody's";
    EXPECT_EQ(headless_caption(), "Cantovo");
    struct Step {
        uint16_t key;
        const char* title;
    };
    for (Step s : {Step{KEY_S, "Cantovo - score on"}, Step{KEY_L, "Cantovo - score on, easy"},
                   Step{KEY_L, "Cantovo - score on, hard"}, Step{KEY_SHIFT_S, "Cantovo"},
                   Step{KEY_S, "Cantovo - score on, hard"}, Step{KEY_L, "Cantovo - score on"}}) {
        EXPECT_TRUE(app_handle_key(s.key));
        EXPECT_EQ(headless_caption(), s.title);
    }
    sing_shutdown(app_stage());
}

TEST_F(SingTest, TheStagesLevelActionIsTheLevelKeys) {
    // What the party's host page sets goes the way L does.
    reset_program_state();
    EXPECT_TRUE(app_handle_key(KEY_S));
    const Stage& stage = app_stage();
    ASSERT_NE(stage.act.set_score_level, nullptr);
    stage.act.set_score_level(SCORE_LEVEL_HARD);
    EXPECT_EQ(stage.view.score_level, SCORE_LEVEL_HARD) << "the view is filled again";
    EXPECT_EQ(headless_caption(), "Cantovo - score on, hard");
    stage.act.set_score_level(SCORE_LEVEL_COUNT);  // out of range: nothing
    EXPECT_EQ(app_stage().view.score_level, SCORE_LEVEL_HARD);
    sing_shutdown(app_stage());
}

TEST_F(SingTest, SingersScoreByHowTheySing) {
    SingSinger in_tune;
    int alone = score_of(singing(in_tune));
    EXPECT_GE(alone, 8000);

    SingSinger low = in_tune;
    low.semitones = -12;
    EXPECT_NEAR(score_of(singing(low)), alone, alone * 0.05) << "an octave down scores the same";

    SingSinger high = in_tune;
    high.semitones = 3;
    EXPECT_LE(score_of(singing(high)), 3000);

    SingSinger silent = in_tune;
    silent.silent = true;
    EXPECT_LE(score_of(singing(silent)), 300);

    // In the key the player plays, and at its pace.
    SingSinger down = in_tune;
    down.semitones = -2;
    EXPECT_GE(score_of(singing(down, {KEY_DOWN, KEY_DOWN, KEY_S})), 8000);
    EXPECT_LE(score_of(singing(in_tune, {KEY_DOWN, KEY_DOWN, KEY_S})), 3000) << "the file's key is off by two";
    SingSinger slow = in_tune;
    slow.tempo_percent = 80;
    SongRun paced = singing(slow, {KEY_SLOWER, KEY_SLOWER, KEY_SLOWER, KEY_SLOWER, KEY_S});
    paced.exit_after = AFTER_SONG * 100 / 80;
    EXPECT_GE(score_of(paced), 8000);
}

TEST_F(SingTest, EachWindowIsGradedByItsPitchAndHowSureItIsVoice) {
    // Between a quarter tone and a semitone off the score falls; a voice
    // under noise as loud as it still counts, the noise alone not.
    struct Case {
        const char* name;
        SingSinger singer;
        int least, most;
    };
    SingSinger quarter_tone, semitone, noisy, noise_alone;
    quarter_tone.semitones = 0.5;
    semitone.semitones = 1;
    noisy.noise_db = 0;
    noise_alone.silent = true;
    noise_alone.noise_db = 0;
    const Case cases[] = {
        {"a quarter tone sharp", quarter_tone, 8000, 10000},
        {"a semitone sharp", semitone, 0, 6000},
        {"under white noise as loud as the voice", noisy, 6000, 10000},
        {"the noise alone", noise_alone, 0, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int score = score_of(singing(c.singer));
        std::printf("%-40s %5d\n", c.name, score);
        EXPECT_GE(score, c.least);
        EXPECT_LE(score, c.most);
    }
}

TEST_F(SingTest, ASongIsScoredAtTheLevelItStartedWith) {
    SingSinger semitone;
    semitone.semitones = 1;
    const int normal = score_of(singing(semitone));
    EXPECT_LE(normal, 6000);
    EXPECT_EQ(score_lines().back()[5], "normal");
    // Easy, chosen before Play: the window and the line say so.
    SongRun easy = singing(semitone, {KEY_S, KEY_L});
    easy.at[AFTER_SONG - 5] = [] {
        EXPECT_EQ(headless_caption(), "Cantovo - score on, easy");
        auto lines = score_lines();
        ASSERT_FALSE(lines.empty());
        int score = std::stoi(lines.back()[3]);
        EXPECT_TRUE(window_shows(15, "Score " + lines.back()[3] + ": " + score_word(score) + " (easy)"));
    };
    EXPECT_GE(score_of(easy), 8000);
    EXPECT_EQ(score_lines().back()[5], "easy");
    // Easy chosen mid-song counts from the next song.
    SongRun late_choice = singing(semitone);
    late_choice.at[30] = [] { headless_queue_key(KEY_L); };
    late_choice.at[32] = [] { EXPECT_EQ(headless_caption(), "Cantovo - score on (easy from the next song)"); };
    late_choice.at[AFTER_SONG - 5] = [] { EXPECT_EQ(headless_caption(), "Cantovo - score on, easy"); };
    EXPECT_EQ(score_of(late_choice), normal);
    EXPECT_EQ(score_lines().back()[5], "normal");
    // Hard is harder.
    EXPECT_LT(score_of(singing(semitone, {KEY_S, KEY_L, KEY_L})), normal);
    EXPECT_EQ(score_lines().back()[5], "hard");
}

TEST_F(SingTest, TheVoiceIsPlacedByWhenItWasCapturedAndTheRoomsRoundTrip) {
    SingSinger in_tune;
    int on_time = score_of(singing(in_tune));
    // A microphone that hands its fragments over late, but says when it
    // captured them, changes nothing.
    SongRun slow_mic = singing(in_tune);
    slow_mic.mic_latency_ns = 120'000'000;
    EXPECT_NEAR(score_of(slow_mic), on_time, on_time * 0.01);
    // A room that delays the voice by 150 ms costs points, until the
    // calibration's round trip is kept.
    SingSinger late = in_tune;
    late.late_s = 0.15;
    int uncalibrated = score_of(singing(late));
    EXPECT_LT(uncalibrated, on_time - 1000);
    ASSERT_TRUE(write_file("Cantovo.LAT", "150\r\n"));
    EXPECT_NEAR(score_of(singing(late)), on_time, on_time * 0.02);
}

TEST_F(SingTest, EachScoredSongAppendsItsLineToTheScoreFile) {
    // Two runs, two lines; nobody named a singer (the party's scored song
    // names its own: tests/party/party_session_test.cpp).
    SingSinger in_tune;
    ASSERT_EQ(run(singing(in_tune)), 0);
    ASSERT_EQ(run(singing(in_tune)), 0);
    auto lines = score_lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& fields : lines) {
        ASSERT_EQ(fields.size(), 6u);
        EXPECT_TRUE(sing_text_shaped(fields[0], "9999-99-99 99:99")) << fields[0];
        EXPECT_EQ(fields[1], "Sing test");
        EXPECT_TRUE(sing_text_shaped(fields[4], "99/12") || sing_text_shaped(fields[4], "9/12")) << fields[4];
        EXPECT_EQ(fields[5], "normal");
    }
    EXPECT_EQ(lines[0][2], "-");
    EXPECT_EQ(lines[1][2], "-");
    EXPECT_EQ(lines[0][3], lines[1][3]);
}

TEST_F(SingTest, TheLyricWindowShowsTheScore) {
    SingSinger in_tune;
    SongRun r = singing(in_tune);
    r.at[AFTER_SONG - 5] = [&] {
        EXPECT_FALSE(app_state.playing);
        // The score the line in Cantovo.SCO keeps, and its word.
        auto lines = score_lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(window_shows(15, "Score " + lines[0][3] + ": " + score_word(std::stoi(lines[0][3]))));
        EXPECT_TRUE(window_shows(16, "12 of 12 notes hit, 3 of 3 lines sung throughout"));
        // The loop sleeps again once the song is over.
        EXPECT_EQ(hooks_wait_limit(), UINT32_MAX);
    };
    ASSERT_EQ(run(r), 0);
}

TEST_F(SingTest, AnUnwritableScoreFileIsOneMessageAndTheScoreStillShows) {
    ASSERT_EQ(mkdir("Cantovo.SCO", 0755), 0);  // no file can be opened there, even by root
    SingSinger in_tune;
    SongRun r = singing(in_tune);
    r.at[AFTER_SONG - 5] = [] {
        EXPECT_TRUE(window_shows(15, "Score "));
        EXPECT_TRUE(window_shows(17, "Cantovo.SCO cannot open: Is a directory: this score is not kept."));
    };
    EXPECT_EQ(run(r), 0);
}

TEST_F(SingTest, AStoppedSongScoresTheNotesItReached) {
    SingSinger in_tune;
    SongRun r = singing(in_tune);
    // Stop, so that the song stops in its sixth note (3.48..3.96 s): the
    // click waits 3 ticks and Stop flashes 3 more while the music plays on.
    r.at[64] = [] { headless_set_mouse(527, 160, 1); };
    r.at[65] = [] { headless_set_mouse(527, 160, 0); };
    double stopped = 0;
    r.at[90] = [&] { stopped = mod_song_seconds_heard(); };
    ASSERT_EQ(run(r), 0);
    std::vector<SingFixtureNote> tune = sing_fixture_tune();
    ASSERT_GT(stopped, tune[5].start);
    ASSERT_LT(stopped, tune[5].end);
    auto lines = score_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][4], "6/6") << "the sixth note counts for the part it played";
    EXPECT_GE(std::stoi(lines[0][3]), 8000);
}

TEST_F(SingTest, WithoutAMicrophoneTheSongPlaysOnUnscored) {
    SongRun r;
    r.keys = {KEY_S};
    r.at[20] = [] {
        EXPECT_TRUE(app_state.playing);
        EXPECT_EQ(headless_caption(), "Cantovo - score on (no microphone: no source)");
        EXPECT_EQ(hooks_wait_limit(), UINT32_MAX);
    };
    EXPECT_EQ(run(r), 0);
    EXPECT_FALSE(file_exists("Cantovo.SCO"));
}

TEST_F(SingTest, AMicrophoneLostMidSongLeavesTheSongPlayingUnscored) {
    SingSinger in_tune;
    SongRun r = singing(in_tune);
    std::vector<uint8_t> before;
    r.at[0] = [&] { before = frame_copy(); };
    r.at[40] = [] { headless_lose_mic(); };
    r.at[42] = [&] {
        EXPECT_TRUE(app_state.playing);
        EXPECT_EQ(headless_caption(), "Cantovo - score on (microphone lost: connection: the server went away)");
        // The list is back where the lane was.
        std::vector<uint8_t> now = frame_copy();
        for (int y = LANE_Y; y < LANE_Y + LANE_HEIGHT; ++y)
            ASSERT_EQ(std::memcmp(&now[y * VGA_WIDTH + LANE_X], &before[y * VGA_WIDTH + LANE_X], LANE_WIDTH), 0)
                << "row " << y;
    };
    EXPECT_EQ(run(r), 0);
    EXPECT_FALSE(file_exists("Cantovo.SCO"));
}

TEST_F(SingTest, OffTheScreenIsTodaysAndOnTheLaneKeepsToTheListsRegion) {
    SingSinger in_tune;
    const uint32_t LOOK = 60;  // mid-song
    auto frames_of = [&](std::vector<uint16_t> keys, std::vector<uint8_t>* during, std::vector<uint8_t>* after,
                         std::vector<uint8_t>* before) {
        SongRun r = singing(in_tune, std::move(keys));
        r.at[0] = [before] { *before = frame_copy(); };
        r.at[LOOK] = [during] { *during = frame_copy(); };
        r.at[AFTER_SONG - 5] = [after] { *after = frame_copy(); };
        ASSERT_EQ(run(r), 0);
    };
    std::vector<uint8_t> plain_during, plain_after, plain_before;
    frames_of({}, &plain_during, &plain_after, &plain_before);
    // S on and off again before Play: exactly the screen of a run without it.
    std::vector<uint8_t> toggled_during, toggled_after, toggled_before;
    frames_of({KEY_S, KEY_S}, &toggled_during, &toggled_after, &toggled_before);
    EXPECT_EQ(toggled_during, plain_during);
    EXPECT_EQ(toggled_after, plain_after);
    EXPECT_EQ(headless_mic_opens(), 0);

    std::vector<uint8_t> scored_during, scored_after, scored_before;
    frames_of({KEY_S}, &scored_during, &scored_after, &scored_before);
    int lane_changes = 0, notes = 0, voice = 0;
    for (int y = 0; y < VGA_HEIGHT; ++y)
        for (int x = 0; x < VGA_WIDTH; ++x) {
            size_t i = static_cast<size_t>(y) * VGA_WIDTH + x;
            if (!in_lane(x, y)) {
                ASSERT_EQ(scored_during[i], plain_during[i]) << "outside the lane at " << x << "," << y;
                continue;
            }
            lane_changes += scored_during[i] != plain_during[i];
            notes += scored_during[i] == LANE_NOTE || scored_during[i] == LANE_HIT;
            voice += scored_during[i] == LANE_VOICE && plain_during[i] != LANE_VOICE;
        }
    EXPECT_GT(lane_changes, LANE_WIDTH * LANE_HEIGHT / 2);
    EXPECT_GT(notes, 500);
    EXPECT_GT(voice, 100);
    // After the song the list is back as it was; the lyric window has the score.
    for (int y = 0; y < 14 * 16; ++y)
        ASSERT_EQ(std::memcmp(&scored_after[y * VGA_WIDTH], &plain_after[y * VGA_WIDTH], VGA_WIDTH), 0) << "row " << y;
}

TEST_F(SingTest, TheLaneDrawsAVoiceUnderNoiseButNotTheNoiseAlone) {
    auto voice_pixels = [&](const SingSinger& singer) {
        SongRun r = singing(singer);
        int count = 0;
        r.at[60] = [&] {
            for (int y = LANE_Y; y < LANE_Y + LANE_HEIGHT; ++y)
                for (int x = LANE_X; x < LANE_X + LANE_WIDTH; ++x) count += vga_frame()[y * VGA_WIDTH + x] == LANE_VOICE;
        };
        EXPECT_EQ(run(r), 0);
        return count;
    };
    SingSinger noisy, noise_alone;
    noisy.noise_db = 0;
    noise_alone.silent = true;
    noise_alone.noise_db = 0;
    int voice = voice_pixels(noisy), noise = voice_pixels(noise_alone);
    std::printf("voice pixels: under noise as loud %d, the noise alone %d\n", voice, noise);
    EXPECT_GT(voice, 100);
    EXPECT_EQ(noise, 0);
}

TEST_F(SingTest, WhileScoredTheLoopSleepsUntilTheLaneMoves) {
    // At the song's own tempo the cursor crosses 3.7 pixels a tick, so the
    // lane steps every other tick: the loop sleeps until then, one or two
    // ticks, no more, and the lane keeps its pace.
    SingSinger in_tune;
    SongRun r = singing(in_tune);
    std::vector<uint32_t> limits;
    std::vector<std::vector<uint8_t>> lanes;
    for (uint32_t t = 20; t < 120; ++t)
        r.at[t] = [&] {
            limits.push_back(hooks_wait_limit());
            std::vector<uint8_t> lane;
            for (int y = LANE_Y; y < LANE_Y + LANE_HEIGHT; ++y)
                lane.insert(lane.end(), vga_frame() + y * VGA_WIDTH + LANE_X, vga_frame() + y * VGA_WIDTH + LANE_X + LANE_WIDTH);
            lanes.push_back(std::move(lane));
        };
    ASSERT_EQ(run(r), 0);
    int twos = 0, moves = 0;
    for (uint32_t limit : limits) {
        EXPECT_GE(limit, 1u);
        EXPECT_LE(limit, 2u);
        twos += limit == 2;
    }
    for (size_t i = 1; i < lanes.size(); ++i) moves += lanes[i] != lanes[i - 1];
    EXPECT_GE(twos, static_cast<int>(limits.size()) / 4);
    // 100 ticks, a step on every other one (a page turn may take one more).
    EXPECT_GE(moves, 45);
    EXPECT_LE(moves, 51);
    std::printf("wait limits of 2 ticks: %d of %zu; the lane moved on %d ticks\n", twos, limits.size(), moves);
}

TEST_F(SingTest, ATitleClickedWhileTheLaneShowsIsSelectedWhenItGoes) {
    // Two songs, the second clicked during the first: the lane stays whole,
    // and the list comes back with the second one selected.
    write_file("Cantovo.CAT", "song.mod Sing test\r\nsong.mod Again\r\n");
    SingSinger in_tune;
    SongRun r = singing(in_tune);
    r.at[30] = [] { headless_set_mouse(40, 3 * 16 + 8, 1); };  // row 3: the second title
    r.at[31] = [] { headless_set_mouse(40, 3 * 16 + 8, 0); };
    r.at[36] = [] {
        // Whatever the list drew there is gone: no title's white on the lane's rows.
        int white_on_blue = 0;
        for (int y = 2 * 16; y < 4 * 16; ++y)
            for (int x = 16; x < 200; ++x) white_on_blue += vga_frame()[y * VGA_WIDTH + x] == 1;
        EXPECT_EQ(white_on_blue, 0);
    };
    r.at[AFTER_SONG - 5] = [] {
        EXPECT_EQ(song_list_view.selected_entry, 1);
        std::string why;
        EXPECT_TRUE(cell_shows(vga_frame(), build_fonts(), 2, 3, 'A', 15, 0, &why)) << why;
        EXPECT_TRUE(cell_shows(vga_frame(), build_fonts(), 2, 2, 'S', 15, 1, &why)) << why;
    };
    EXPECT_EQ(run(r), 0);
}

// ---- calibration ----

// The click train as a microphone hears it delay_s later (both start when
// the output opens, as the headless machine opens them on one tick).
std::function<float(int64_t)> echo(double delay_s, float level) {
    return [delay_s, level](int64_t frame) -> float {
        int64_t played = frame - static_cast<int64_t>(std::lround(delay_s * CAL_RATE));
        return played < 0 ? 0.0f : level * sing_click_sample(played);
    };
}

TEST_F(SingTest, CalibrationKeepsTheRoundTripItHears) {
    SongRun r;
    r.play = false;
    r.keys = {KEY_C};
    r.mic = echo(0.090, 0.3f);
    r.exit_after = 150;
    r.at[140] = [] {
        EXPECT_TRUE(window_shows(15, "Calibration: round trip 90 ms (6 of 6 clicks heard), kept in Cantovo.LAT."));
    };
    ASSERT_EQ(run(r), 0);
    EXPECT_EQ(read_file("Cantovo.LAT"), "90\r\n");
    // Nothing stays open after it.
    EXPECT_FALSE(mic_is_open());
}

TEST_F(SingTest, CalibrationThatHearsTooLittleKeepsWhatWasKept) {
    ASSERT_TRUE(write_file("Cantovo.LAT", "40\r\n"));
    SongRun r;
    r.play = false;
    r.keys = {KEY_C};
    r.mic = [](int64_t) { return 0.0f; };
    r.exit_after = 150;
    r.at[140] = [] {
        EXPECT_TRUE(window_shows(15, "Calibration: only 0 of 6 clicks heard; the round trip stays 40 ms."));
    };
    ASSERT_EQ(run(r), 0);
    EXPECT_EQ(read_file("Cantovo.LAT"), "40\r\n");

    SongRun none;
    none.play = false;
    none.keys = {KEY_C};
    none.exit_after = 20;
    none.at[10] = [] { EXPECT_TRUE(window_shows(15, "Calibration: no microphone (no source).")); };
    ASSERT_EQ(run(none), 0);
}

TEST_F(SingTest, CalibrationWaitsForTheSongToEnd) {
    SingSinger in_tune;
    SongRun r = singing(in_tune);
    r.at[20] = [] { headless_queue_key(KEY_C); };
    r.at[22] = [] {
        EXPECT_EQ(headless_caption(), "Cantovo - score on (calibrate between songs)");
        EXPECT_TRUE(app_state.playing);
    };
    EXPECT_EQ(run(r), 0);
    EXPECT_FALSE(file_exists("Cantovo.LAT"));
    EXPECT_EQ(score_lines().size(), 1u);
}

}  // namespace
