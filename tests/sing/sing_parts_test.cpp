// The score's parts alone: the tune channel's choice, the tune from the
// scan with its pitches, keys and lines, the arithmetic of the two clocks,
// the score file's lines and the round trip's file, and the calibration's
// reading of a recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <vector>

#include "sing/sing_calibrate.h"
#include "sing/sing_files.h"
#include "sing/sing_report.h"
#include "sing/sing_timing.h"
#include "sing/sing_tune.h"
#include "sing/sing_voice.h"
#include "platform/audio.h"
#include "platform/headless/headless.h"
#include "platform/idle.h"
#include "platform/mic.h"
#include "player/mod_notes.h"
#include "player/mod_player.h"
#include "support/mod_fixtures.h"
#include "support/sing_fixture.h"
#include "support/test_machine.h"

namespace {

constexpr uint16_t RATE = SING_TEST_RATE;

TEST(SingTuneChannel, TheOneMutedChannelElseTrackOne) {
    struct Case {
        uint16_t levels[4];  // "Track 1" first
        int channel;         // the module's own
    };
    const Case cases[] = {
        {{255, 255, 255, 255}, 3},  // none muted: channel 4
        {{0, 255, 255, 255}, 3},    // "Track 1" muted
        {{255, 0, 255, 255}, 2},    // "Track 2"
        {{255, 255, 255, 0}, 0},    // "Track 4"
        {{255, 0, 0, 255}, 3},      // two muted: channel 4
        {{0, 0, 0, 0}, 3},
        {{1, 255, 12, 255}, 3},     // turned down is not muted
    };
    for (const Case& c : cases) EXPECT_EQ(sing_tune_channel(c.levels), c.channel);
}

class SingTuneTest : public SingSongTest {
protected:
    static std::vector<SingLine> lines() {
        std::vector<SingFixtureNote> tune = sing_fixture_tune();
        // Stamped a tick after their first notes, and a line with no words.
        return {SingLine{tune[0].start + 0.05, true}, SingLine{tune[4].start + 0.05, true},
                SingLine{tune[8].start + 0.05, false}};
    }
};

TEST_F(SingTuneTest, TheTuneIsEachNoteAtItsSamplesPitchInTheStartKey) {
    std::vector<SingFixtureNote> written = sing_fixture_tune();
    for (int key : {0, -2, 3}) {
        SCOPED_TRACE(key);
        play();
        SingTune tune;
        ASSERT_TRUE(sing_tune_build(3, key, lines(), 60.0, &tune));
        ASSERT_EQ(tune.notes.size(), written.size());
        for (size_t i = 0; i < written.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(tune.notes[i].start, written[i].start, 1e-6);
            EXPECT_NEAR(tune.notes[i].end, written[i].end, 1e-6);
            // The sine's pitch at the note's rate (within a few cents of the
            // writer's table, which rounds the periods), moved by the key.
            float midi = 69.0f + 12.0f * std::log2(static_cast<float>(written[i].hz) / 440.0f);
            EXPECT_NEAR(tune.notes[i].midi, midi + key, 0.1);
            EXPECT_EQ(tune.notes[i].line, i < 4 ? 0 : i < 8 ? 1 : -1);
        }
        EXPECT_NEAR(tune.low_midi, tune.notes[0].midi, 1e-6);
        EXPECT_NEAR(tune.high_midi, tune.notes[11].midi, 1e-6);
        mod_stop();
    }
}

TEST_F(SingTuneTest, UnpitchedSamplesLeaveTheirNotesUnscored) {
    play();
    SingTune drums;
    ASSERT_TRUE(sing_tune_build(0, 0, lines(), 60.0, &drums));
    EXPECT_EQ(drums.scanned.size(), 12u);
    EXPECT_TRUE(drums.notes.empty());
    SingTune bass;
    ASSERT_TRUE(sing_tune_build(2, 0, lines(), 60.0, &bass));
    EXPECT_EQ(bass.notes.size(), 6u);
}

TEST_F(SingTuneTest, TheFeedConfirmsTheScanAndCarriesTheKeyAsPlayed) {
    mod_feed_start();
    play();
    SingTune tune;
    ASSERT_TRUE(sing_tune_build(3, -2, lines(), 60.0, &tune));
    // Not yet played: the key now stands for them.
    EXPECT_EQ(sing_tune_shift(tune, 5, -2), 0);
    EXPECT_EQ(sing_tune_shift(tune, 5, 1), 3);
    mod_set_key(-2);
    pull_frames(RATE * 12);
    sing_tune_take_feed(&tune);
    EXPECT_EQ(tune.fed_matched, 12);
    EXPECT_EQ(tune.fed_unmatched, 0);
    // Played in the key the tally has: whatever the key is now.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(sing_tune_shift(tune, i, 4), 0) << i;
    mod_stop();
    mod_feed_stop();
    mod_set_key(0);
}

TEST_F(SingTuneTest, TheNoteAtATime) {
    play();
    SingTune tune;
    ASSERT_TRUE(sing_tune_build(3, 0, lines(), 60.0, &tune));
    std::vector<SingFixtureNote> written = sing_fixture_tune();
    EXPECT_EQ(sing_tune_note_at(tune, 0.0), -1);
    EXPECT_EQ(sing_tune_note_at(tune, written[0].start), 0);
    EXPECT_EQ(sing_tune_note_at(tune, written[0].end - 0.001), 0);
    EXPECT_EQ(sing_tune_note_at(tune, written[0].end + 0.01), -1);  // the rest
    EXPECT_EQ(sing_tune_note_at(tune, written[7].start + 0.2), 7);
    EXPECT_EQ(sing_tune_note_at(tune, 100.0), -1);
}

TEST(SingTiming, TheVoiceBelongsToTheSongHeardWhenItWasCapturedLessTheRoundTrip) {
    struct Case {
        SingClockReading reading;
        int64_t capture_ns, round_trip_ns;
        double song_s;
    };
    const Case cases[] = {
        {{10'000'000'000, 5.0, 100}, 10'000'000'000, 0, 5.0},
        {{10'000'000'000, 5.0, 100}, 9'900'000'000, 0, 4.9},      // captured 100 ms before the reading
        {{10'000'000'000, 5.0, 100}, 9'900'000'000, 150'000'000, 4.75},
        {{10'000'000'000, 5.0, 80}, 9'900'000'000, 0, 4.92},      // slower: the song moved 80 ms
        {{10'000'000'000, 5.0, 150}, 9'800'000'000, 0, 4.7},
    };
    for (const Case& c : cases) EXPECT_NEAR(sing_song_time_at(c.reading, c.capture_ns, c.round_trip_ns), c.song_s, 1e-9);
    EXPECT_EQ(sing_capture_ns(100, 1'000'000'000, 100 + 48000, 48000), 2'000'000'000);
    EXPECT_EQ(sing_capture_ns(100, 1'000'000'000, 100 - 480, 48000), 990'000'000);
}

TEST(SingReportTest, TheSummaryIsTheScoreItsWordAndTheNotesHit) {
    ScoreResult result;
    result.score = 8734;
    result.notes_hit = 25;
    result.notes_total = 27;
    EXPECT_EQ(sing_summary(result), "8734 " + std::string(score_word(8734)) + " (25/27 notes)");
    result = ScoreResult{};
    EXPECT_EQ(sing_summary(result), "0 " + std::string(score_word(0)) + " (0/0 notes)");
}

class SingFilesTest : public MachineTest {};

TEST_F(SingFilesTest, ScoreLinesKeepTheirFieldsAndAppendWhole) {
    SingScoreLine line{"2026-03-04 20:15", "Two\tTigers", "Ann\r\nLee", 8734, 25, 27, "hard"};
    EXPECT_EQ(sing_score_text(line), "2026-03-04 20:15\tTwo Tigers\tAnn  Lee\t8734\t25/27\thard\r\n");
    std::string error;
    ASSERT_TRUE(sing_append_score("Cantovo.SCO", "first\r\n", &error)) << error;
    ASSERT_TRUE(sing_append_score("Cantovo.SCO", "second\r\n", &error)) << error;
    EXPECT_EQ(read_file("Cantovo.SCO"), "first\r\nsecond\r\n");
    // A line cut short by a crash is ended before the next one starts.
    ASSERT_TRUE(write_file("Cantovo.SCO", "first\r\nsec"));
    ASSERT_TRUE(sing_append_score("Cantovo.SCO", "third\r\n", &error)) << error;
    EXPECT_EQ(read_file("Cantovo.SCO"), "first\r\nsec\r\nthird\r\n");
    ASSERT_EQ(mkdir("folder", 0755), 0);
    EXPECT_FALSE(sing_append_score("folder", "x\r\n", &error));
    EXPECT_EQ(error, "cannot open: Is a directory");
    EXPECT_TRUE(sing_text_shaped(sing_now_text(), "9999-99-99 99:99")) << sing_now_text();
}

TEST_F(SingFilesTest, TheRoundTripFileHoldsWholeMilliseconds) {
    int ms = -1;
    EXPECT_FALSE(sing_read_round_trip("Cantovo.LAT", &ms));
    std::string error;
    ASSERT_TRUE(sing_write_round_trip("Cantovo.LAT", 43, &error)) << error;
    EXPECT_EQ(read_file("Cantovo.LAT"), "43\r\n");
    ASSERT_TRUE(sing_read_round_trip("Cantovo.LAT", &ms));
    EXPECT_EQ(ms, 43);
    for (const char* text : {"", "x\r\n", "-5\r\n", "2001\r\n", "12ms\r\n"}) {
        write_file("Cantovo.LAT", text);
        ms = -1;
        EXPECT_FALSE(sing_read_round_trip("Cantovo.LAT", &ms)) << text;
    }
    write_file("Cantovo.LAT", "2000");
    EXPECT_TRUE(sing_read_round_trip("Cantovo.LAT", &ms));
    EXPECT_EQ(ms, 2000);
    ASSERT_EQ(mkdir("folder", 0755), 0);
    EXPECT_FALSE(sing_write_round_trip("folder", 10, &error));
}

TEST(SingCalibration, ClicksAreFoundAboveTheRoomAndMatchedToTheirSounds) {
    // A recording: the room's hiss, then the train 70 ms late.
    std::vector<float> rec(static_cast<size_t>(sing_click_frame(CAL_CLICKS - 1) + CAL_TAIL_FRAMES));
    for (size_t i = 0; i < rec.size(); ++i) rec[i] = 0.002f * static_cast<float>(std::sin(i * 0.7));
    const int64_t late = CAL_RATE * 70 / 1000;
    for (int64_t f = 0; f + late < static_cast<int64_t>(rec.size()); ++f) rec[static_cast<size_t>(f + late)] += 0.2f * sing_click_sample(f);
    std::vector<int64_t> onsets = sing_click_onsets(rec, CAL_RATE);
    ASSERT_EQ(onsets.size(), static_cast<size_t>(CAL_CLICKS));
    for (int k = 0; k < CAL_CLICKS; ++k) EXPECT_NEAR(onsets[k], sing_click_frame(k) + late, 3) << k;

    auto ns = [](int64_t frame) { return frame * 1'000'000'000LL / CAL_RATE; };
    std::vector<int64_t> heard, captured;
    for (int k = 0; k < CAL_CLICKS; ++k) heard.push_back(ns(sing_click_frame(k)));
    for (int64_t o : onsets) captured.push_back(ns(o));
    int64_t trip = 0;
    int count = 0;
    ASSERT_TRUE(sing_round_trip_of(heard, captured, &trip, &count));
    EXPECT_EQ(count, CAL_CLICKS);
    EXPECT_NEAR(trip / 1e6, 70.0, 0.1);
    // A click lost and one echo off by 40 ms: still the median of those
    // that agree.
    captured.erase(captured.begin() + 1);
    captured[3] += 40'000'000;
    ASSERT_TRUE(sing_round_trip_of(heard, captured, &trip, &count));
    EXPECT_EQ(count, CAL_CLICKS - 2);
    EXPECT_NEAR(trip / 1e6, 70.0, 0.1);
    // Too few: nothing measured.
    captured.resize(2);
    EXPECT_FALSE(sing_round_trip_of(heard, captured, &trip, &count));
    EXPECT_FALSE(sing_round_trip_of(heard, {}, &trip, &count));
    EXPECT_EQ(count, 0);
}

}  // namespace

namespace {

void silence(void*, int16_t* out, int frames) {
    std::fill(out, out + frames, int16_t{0});
}

bool never(const void*, double, double) { return false; }
bool always(const void*, double, double) { return true; }

class SingVoiceTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // The microphone rides on the output, as on the real machine.
        ASSERT_EQ(audio_open(22050, 1, AudioSource{&silence, nullptr, nullptr, nullptr}), 0);
        headless_set_mic([](int64_t frame) { return 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * frame / 48000.0)); },
                         30'000'000);
    }
    void TearDown() override {
        sing_voice_close(&voice);
        audio_close();
        MachineTest::TearDown();
    }
    SingVoice voice;
};

TEST_F(SingVoiceTest, TheVoiceIsPlacedByItsCaptureAndAnalysedOnlyWhereItCounts) {
    ASSERT_TRUE(sing_voice_open(&voice));
    EXPECT_EQ(headless_mic_rate(), SING_MIC_RATE);
    for (int i = 0; i < 20; ++i) platform_idle();
    // The song's time 5 s at this moment, at its own pace.
    SingClockReading reading{mic_clock_ns(), 5.0, 100};
    std::vector<VoiceSample> out;
    sing_voice_take(&voice, reading, 0, &never, nullptr, &out);
    EXPECT_TRUE(out.empty()) << "nothing is analysed where nothing counts";
    for (int i = 0; i < 20; ++i) platform_idle();
    reading = SingClockReading{mic_clock_ns(), 6.0, 100};
    sing_voice_take(&voice, reading, 0, &always, nullptr, &out);
    ASSERT_GT(out.size(), 50u);
    for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_TRUE(out[i].voiced) << i;
        EXPECT_NEAR(out[i].midi, 69.0f, 0.1f);
        if (i > 0) {
            EXPECT_NEAR(out[i].t - out[i - 1].t, 0.010, 1e-6);
        }
    }
    // The last fragment handed over was captured 30 ms before it came; the
    // last window's middle lies before that by half a window and more.
    EXPECT_LT(out.back().t, 6.0 - 0.030 - 1024.0 / 48000.0 + 1e-6);
    EXPECT_GT(out.back().t, 6.0 - 0.030 - 1024.0 / 48000.0 - 0.070);
    // Taken once, gone.
    std::vector<VoiceSample> later;
    sing_voice_take(&voice, reading, 0, &always, nullptr, &later);
    EXPECT_TRUE(later.empty());
}

}  // namespace
