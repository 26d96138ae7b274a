// Key and tempo: the music is libxmp's own render of the module with its
// notes moved or its ticks stretched, the lyrics follow the song's own clock
// whatever the pace, record mode stamps in that clock, and a change in the
// middle of a song is heard at once although a second is queued.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "app/key_tempo.h"
#include "player/mod_player.h"
#include "player/mod_render.h"
#include "app/song_clock.h"
#include "app/tick_clock.h"
#include "lyric_clock.h"
#include "lyric_io.h"
#include "platform/audio.h"
#include "platform/idle.h"
#include "support/capture_compare.h"
#include "support/mod_fixtures.h"
#include "support/program_runs.h"
#include "support/test_machine.h"

namespace {

constexpr uint16_t RATE = 22050;
constexpr int16_t MONO_DEVICE = 7;
constexpr uint16_t KEY_UP = 0x0D2B;      // '+'
constexpr uint16_t KEY_DOWN = 0x0C2D;    // '-'
constexpr uint16_t KEY_FASTER = 0x1B5D;  // ']'
constexpr uint16_t KEY_SLOWER = 0x1A5B;  // '['
constexpr uint16_t KEY_BACK = 0x0E08;    // Backspace

class KeyTempoTest : public PlayerTest {
protected:

    static std::string demo(const char* name) { return build_path(std::string("demo/") + name); }

    static void play(const std::string& song) {
        uint16_t status = 0xFFFF;
        mod_play(song.c_str(), 0, 1, RATE, MONO_DEVICE, &status);
        ASSERT_EQ(status, MOD_OK);
    }

    static std::vector<double> heard(const std::string& song, int frames) {
        play(song);
        std::vector<double> out = audio_mono(pull_frames(frames), 1);
        mod_stop();
        return out;
    }

    static double likeness(const std::vector<double>& a, const std::vector<double>& b) {
        return capture_correlation(a, b, 0, 0, std::min(a.size(), b.size()));
    }
};

void type(const std::vector<uint16_t>& keys) {
    for (uint16_t k : keys) EXPECT_TRUE(key_tempo_handle_key(k));
}

std::vector<uint16_t> repeat(uint16_t key, int times) {
    return std::vector<uint16_t>(static_cast<size_t>(times), key);
}

TEST_F(KeyTempoTest, KeysStepWithinTheirRangesAndTheTitleSaysSo) {
    struct Case {
        std::vector<uint16_t> keys;
        int key, tempo;
        const char* title;
    };
    std::vector<uint16_t> down_two_slower_four = {KEY_DOWN, KEY_DOWN, KEY_SLOWER, KEY_SLOWER,
                                                  KEY_SLOWER, KEY_SLOWER};
    const Case cases[] = {
        {{}, 0, 100, "Cantovo"},
        {down_two_slower_four, -2, 80, "Cantovo - key -2, tempo 80%"},
        {{0x0D3D, 0x4E2B, KEY_UP}, 3, 100, "Cantovo - key +3"},  // '=', keypad +, '+'
        {{0x4A2D}, -1, 100, "Cantovo - key -1"},                  // keypad -
        {repeat(KEY_UP, 9), 6, 100, "Cantovo - key +6"},
        {repeat(KEY_DOWN, 9), -6, 100, "Cantovo - key -6"},
        {repeat(KEY_FASTER, 14), 0, 150, "Cantovo - tempo 150%"},
        {repeat(KEY_SLOWER, 14), 0, 50, "Cantovo - tempo 50%"},
        {{KEY_DOWN, KEY_FASTER, KEY_BACK}, 0, 100, "Cantovo"},
    };
    for (const Case& c : cases) {
        key_tempo = KeyTempoState{};
        type(c.keys);
        EXPECT_EQ(key_tempo.key, c.key) << c.title;
        EXPECT_EQ(key_tempo.tempo_percent, c.tempo) << c.title;
        EXPECT_EQ(headless_caption(), c.title);
        // The player gets them too: they hold for the next song played.
        EXPECT_EQ(mod_wanted_settings().key, c.key);
        EXPECT_EQ(mod_wanted_settings().tempo, c.tempo);
    }
    EXPECT_FALSE(key_tempo_handle_key(0x1E61));  // 'a' is no such key
    EXPECT_FALSE(key_tempo_handle_key(0x3920));  // nor is Space
}

TEST_F(KeyTempoTest, TheMusicIsLibxmpsOwnRenderWithTheNotesMovedOrThePaceChanged) {
    std::string song = demo("tigers.mod");
    const int frames = RATE * 8;
    std::vector<double> plain = capture_render(song, RATE, frames, false);
    ASSERT_FALSE(plain.empty());
    struct Case {
        int key, tempo;
    };
    for (Case c : {Case{-2, 100}, Case{3, 100}, Case{0, 80}, Case{-2, 80}, Case{6, 150}, Case{-6, 50}}) {
        mod_set_key(c.key);
        mod_set_tempo(c.tempo);
        std::vector<double> got = heard(song, frames);
        std::vector<double> want = capture_render_keyed(song, RATE, frames, false, c.key, c.tempo);
        EXPECT_GT(likeness(got, want), 0.999) << "key " << c.key << " tempo " << c.tempo;
        EXPECT_LT(likeness(got, plain), 0.9) << "key " << c.key << " tempo " << c.tempo;
    }
    // Backspace puts the song's own back.
    EXPECT_TRUE(key_tempo_handle_key(KEY_BACK));
    EXPECT_GT(likeness(heard(song, frames), plain), 0.999);
}

TEST_F(KeyTempoTest, EachLyricLineIsCurrentWhenTheSongReachesItsStampAtAnyPace) {
    copy_fonts_here();
    for (const char* f : {"tigers.mod", "tigers.lyr", "tigers.rly"})
        ASSERT_TRUE(write_file(f, read_file(demo(f))));
    ASSERT_TRUE(write_file("Cantovo.CAT", "tigers.mod Tigers\r\n"));
    ASSERT_TRUE(write_file("Cantovo.CFG", "7,22050"));
    std::vector<LytRecord> lines = lyt_load_timed("tigers.mod");
    ASSERT_GT(lines.size(), 4u);
    const uint32_t play_at = 5;
    for (int tempo : {50, 80, 150}) {
        std::vector<uint16_t> keys =
            repeat(tempo < 100 ? KEY_SLOWER : KEY_FASTER, std::abs(tempo - 100) / TEMPO_STEP);
        uint32_t last_due = lyt_due_tick(lines.back().stamp);
        std::vector<uint32_t> seen = play_selected_song(
            lines.size() - 1, play_at, play_at + last_due * 100 / tempo + 40, {}, keys);
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
            // The song's clock reaches the stamp's tick at tempo/100 of a
            // tick per tick of real time heard.
            double expected = lyt_due_tick(lines[i].stamp) * 100.0 / tempo;
            ASSERT_NE(seen[i], UINT32_MAX) << "tempo " << tempo << ": line " << i + 1 << " never current";
            EXPECT_NEAR(seen[i], expected, 1.0) << "tempo " << tempo << ", line " << i + 1;
        }
    }
}

// A listener a second behind what the player rendered, at real-time pace:
// frames come out as fast as they would be heard while the worker rebuilds.
struct QueuedListener {
    int queue = RATE;
    std::vector<int16_t> stream;  // as heard, cut where a take-back went back
    void pull(int frames) {
        std::vector<int16_t> piece = pull_frames(frames, 441);
        stream.insert(stream.end(), piece.begin(), piece.end());
    }
    int64_t heard() const { return static_cast<int64_t>(stream.size()) - queue; }
    // Pulls at real-time pace, each tick asking for the take-back again
    // (as the output's timer does while one is pending), until one goes
    // back from before; returns the frame.
    int64_t until_taken_back(int64_t before) {
        auto start = std::chrono::steady_clock::now();
        int64_t from = static_cast<int64_t>(stream.size());
        int tick = RATE * 65536 / 1193182;
        for (int i = 0; i < 200; ++i) {
            int64_t back = headless_last_take_back();
            if (back != before) {
                stream.resize(static_cast<size_t>(back));
                return back;
            }
            auto due = start + std::chrono::microseconds(static_cast<int64_t>(i + 1) * tick * 1'000'000 / RATE);
            std::this_thread::sleep_until(due);
            int64_t target = from + static_cast<int64_t>(i + 1) * tick;
            pull(static_cast<int>(target - static_cast<int64_t>(stream.size())));
            audio_take_back();
        }
        return -1;
    }
};

TEST_F(KeyTempoTest, AKeyChangeMidSongIsHeardWithin100msAndIsTheMovedSongFromThere) {
    std::string song = demo("tigers.mod");
    headless_set_takes_back(true);
    headless_set_audio_queue(RATE);
    play(song);
    QueuedListener ear;
    ear.pull(RATE * 5);
    int64_t pressed = ear.heard();
    // The worker may be quick enough for the take-back to go back at once.
    int64_t before = headless_last_take_back();
    mod_set_key(3);
    int64_t back = ear.until_taken_back(before);
    ASSERT_GE(back, pressed);
    double late_ms = (back - pressed) * 1000.0 / RATE;
    EXPECT_LT(late_ms, 100.0) << "the new key came " << late_ms << " ms after the press";
    ear.pull(RATE * 3);
    mod_stop();

    // Before: the song as written; from the take-back on: the song as if it
    // had been in the new key all along, notes already sounding included.
    size_t end = ear.stream.size();
    std::vector<double> got = audio_mono(ear.stream, 1);
    std::vector<double> plain = capture_render(song, RATE, end, false);
    std::vector<double> moved = capture_render_keyed(song, RATE, end, false, 3, 100);
    EXPECT_GT(capture_correlation(got, plain, 0, 0, static_cast<size_t>(pressed)), 0.999);
    EXPECT_GT(capture_correlation(got, moved, 0, static_cast<size_t>(back), end), 0.999);
    EXPECT_LT(capture_correlation(got, plain, 0, static_cast<size_t>(back), end), 0.9);
}

TEST_F(KeyTempoTest, OnAnOutputWithoutALongQueueANewKeyTakesOverWhereTheOutputStands) {
    std::string song = demo("tigers.mod");
    play(song);  // the headless output takes nothing back: SDL's device
    std::vector<int16_t> stream = pull_frames(RATE * 3, 441);
    size_t pressed = stream.size();
    mod_set_key(-4);
    // At real-time pace, a tick at a time, until the pass in the new key
    // has taken the lead.
    size_t swapped = 0;
    int tick = RATE * 65536 / 1193182;
    for (int i = 0; i < 200 && swapped == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(55));
        int lead = mod_player.render.lead;
        std::vector<int16_t> piece = pull_frames(tick, 441);
        if (mod_player.render.lead != lead) swapped = stream.size();
        stream.insert(stream.end(), piece.begin(), piece.end());
    }
    ASSERT_NE(swapped, 0u) << "the new key never took over";
    EXPECT_LT((swapped - pressed) * 1000.0 / RATE, 100.0);
    std::vector<int16_t> rest = pull_frames(RATE * 2, 441);
    stream.insert(stream.end(), rest.begin(), rest.end());
    mod_stop();
    std::vector<double> got = audio_mono(stream, 1);
    std::vector<double> plain = capture_render(song, RATE, got.size(), false);
    std::vector<double> moved = capture_render_keyed(song, RATE, got.size(), false, -4, 100);
    EXPECT_GT(capture_correlation(got, plain, 0, 0, swapped), 0.999);
    EXPECT_GT(capture_correlation(got, moved, 0, swapped, got.size()), 0.999);
}

TEST_F(KeyTempoTest, ATempoChangeMidSongLeavesTheSongClockWithoutAJump) {
    std::string song = demo("tigers.mod");
    headless_set_takes_back(true);
    headless_set_audio_queue(RATE);
    tick_install();
    tick_reset();
    play(song);
    // The song's clock at each tick of the sound heard.
    std::vector<uint32_t> song_ticks(1, 0);
    while (tick_count.load() < 400) {
        uint32_t t = tick_count.load();
        if (t == 100 && song_ticks.size() == 101) mod_set_tempo(80);
        if (t == 250 && song_ticks.size() == 251) mod_set_tempo(150);
        platform_idle();
        while (song_ticks.size() <= tick_count.load()) song_ticks.push_back(song_clock_ticks());
    }
    mod_stop();
    tick_remove();
    for (size_t t = 1; t < song_ticks.size(); ++t) {
        int step = static_cast<int>(song_ticks[t] - song_ticks[t - 1]);
        EXPECT_GE(step, 0) << "the song's clock went back at tick " << t;
        EXPECT_LE(step, 2) << "the song's clock jumped at tick " << t;
    }
    // It runs at the pace played: its own, then 80% from a tick after the
    // change on (the take-back's 25 ms ahead), then 150%.
    EXPECT_EQ(song_ticks[100], 100u);
    EXPECT_NEAR(song_ticks[250] - song_ticks[102], 148 * 0.8, 1.5);
    EXPECT_NEAR(song_ticks[399] - song_ticks[252], 147 * 1.5, 1.5);
}

TEST_F(KeyTempoTest, RecordModeAt70PercentStampsInTheSongsOwnTime) {
    copy_fonts_here();
    for (const char* f : {"tigers.mod", "tigers.rly"})
        ASSERT_TRUE(write_file(f, read_file(demo(f))));
    ASSERT_TRUE(write_file("Cantovo.CAT", "tigers.mod Tigers\r\n"));
    ASSERT_TRUE(write_file("Cantovo.CFG", "7,22050"));
    size_t lines = lyt_load_untimed("tigers.mod").size();
    ASSERT_GT(lines, 3u);
    std::vector<uint32_t> at_own_pace;
    for (size_t i = 0; i < lines; ++i) at_own_pace.push_back(static_cast<uint32_t>(30 + 45 * i));
    ASSERT_EQ(record_song("tigers.mod", at_own_pace), 0);
    std::vector<LytRecord> own = lyt_load_timed("tigers.mod");

    // The same song times, reached at 70% of the pace.
    std::vector<uint32_t> slow;
    for (uint32_t t : at_own_pace) slow.push_back(static_cast<uint32_t>(std::lround(t / 0.7)));
    ASSERT_EQ(record_song("tigers.mod", slow, repeat(KEY_SLOWER, 6)), 0);
    std::vector<LytRecord> slowly = lyt_load_timed("tigers.mod");
    ASSERT_EQ(slowly.size(), own.size());
    // Within a tick: 5.5 lyric time units, 6 where the truncations differ.
    for (size_t i = 0; i < own.size(); ++i)
        EXPECT_NEAR(static_cast<double>(slowly[i].stamp), own[i].stamp, 6.0) << "line " << i + 1;
}

}  // namespace
