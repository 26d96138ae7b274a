// The notes the player plays: the scan of a channel ahead of the sound, and
// the feed of what the lead really plays, which must agree with it note for
// note in the song's own time at any tempo, and carry a new key from where
// it is heard.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

#include "player/mod_notes.h"
#include "player/mod_player.h"
#include "player/mod_render.h"
#include "player/mod_scan.h"
#include "platform/audio.h"
#include "support/mod_fixtures.h"
#include "support/sing_fixture.h"
#include "support/test_machine.h"

namespace {

constexpr uint16_t RATE = SING_TEST_RATE;
constexpr int TUNE_CHANNEL = 3;
constexpr int64_t ROW_FRAMES = 6 * 441;  // 125 BPM at 22050 Hz: 441 frames a tick

class ModNotesTest : public SingSongTest {
protected:
    static std::vector<ModNoteOn> take_all() {
        std::vector<ModNoteOn> all;
        ModNoteOn piece[64];
        for (int n; (n = mod_feed_take(piece, 64)) > 0;) all.insert(all.end(), piece, piece + n);
        return all;
    }
    static std::vector<ModNoteOn> on_channel(const std::vector<ModNoteOn>& notes, int channel) {
        std::vector<ModNoteOn> out;
        for (const ModNoteOn& n : notes)
            if (n.channel == channel) out.push_back(n);
        return out;
    }
};

TEST_F(ModNotesTest, TheScanFindsTheTuneAsWrittenOnTheLeadsFrames) {
    play();
    ModScan scan;
    ASSERT_TRUE(mod_scan_playing(TUNE_CHANNEL, 60.0, &scan));
    std::vector<SingFixtureNote> tune = sing_fixture_tune();
    ASSERT_EQ(scan.notes.size(), tune.size());
    EXPECT_EQ(scan.rate, RATE);
    for (size_t i = 0; i < tune.size(); ++i) {
        SCOPED_TRACE(i);
        // Frames exactly: the scan's ticks are the lead's.
        EXPECT_EQ(scan.notes[i].start_frame, static_cast<int64_t>(std::lround(tune[i].start / SING_ROW_S)) * ROW_FRAMES);
        EXPECT_EQ(scan.notes[i].end_frame - scan.notes[i].start_frame, SING_NOTE_ROWS * ROW_FRAMES);
        EXPECT_EQ(scan.notes[i].sample, 0);
        // libxmp's period is the Amiga period x 4096, from its own formula
        // (Protracker's table rounds it to whole periods).
        EXPECT_NEAR(scan.notes[i].period / 4096.0 / mod_period(tune[i].note), 1.0, 0.005);
    }
    // The samples as the module holds them: the looped sine, the drum's noise.
    ASSERT_GE(scan.samples.size(), 2u);
    EXPECT_EQ(scan.samples[0].frames.size(), 32u);
    EXPECT_EQ(scan.samples[0].loop_end - scan.samples[0].loop_start, 32);
    EXPECT_NEAR(scan.samples[0].frames[8], 100.0f / 128.0f, 1e-6);
    EXPECT_LE(scan.samples[1].loop_end, scan.samples[1].loop_start);
    // The song ran off two rows after its last rest, where the lead stops.
    EXPECT_EQ(scan.end_frame, (SING_LEAD_ROWS + SING_NOTES * (SING_NOTE_ROWS + 1) + 3) * ROW_FRAMES);
    // A scan bounded short of the song stops there.
    ASSERT_TRUE(mod_scan_playing(TUNE_CHANNEL, 30 * SING_ROW_S, &scan));
    EXPECT_EQ(scan.notes.size(), 6u);
}

TEST_F(ModNotesTest, NothingIsScannedOrFedWhileNothingPlaysOrNobodyListens) {
    ModScan scan;
    EXPECT_FALSE(mod_scan_playing(TUNE_CHANNEL, 60.0, &scan));
    EXPECT_TRUE(scan.notes.empty());
    play();
    pull_frames(RATE * 2);
    EXPECT_TRUE(take_all().empty());
}

TEST_F(ModNotesTest, TheFeedIsTheScanNoteForNoteAtAnyTempo) {
    for (int tempo : {100, 80, 130}) {
        SCOPED_TRACE(tempo);
        mod_set_tempo(tempo);
        mod_feed_start();
        play();
        ModScan scan;
        ASSERT_TRUE(mod_scan_playing(TUNE_CHANNEL, 60.0, &scan));
        pull_frames(RATE * 12);
        std::vector<ModNoteOn> fed = on_channel(take_all(), TUNE_CHANNEL);
        mod_stop();
        mod_feed_stop();
        ASSERT_EQ(fed.size(), scan.notes.size());
        for (size_t i = 0; i < fed.size(); ++i) {
            EXPECT_EQ(fed[i].song_frame, scan.notes[i].start_frame) << i;
            EXPECT_EQ(fed[i].note, scan.notes[i].note) << i;
            EXPECT_EQ(fed[i].period, scan.notes[i].period) << i;
        }
    }
    mod_set_tempo(100);
}

TEST_F(ModNotesTest, AKeyChangeIsFedFromWhereItIsHeard) {
    headless_set_takes_back(true);
    headless_set_audio_queue(RATE / 2);
    mod_feed_start();
    play();
    ModScan scan;
    ASSERT_TRUE(mod_scan_playing(TUNE_CHANNEL, 60.0, &scan));
    pull_frames(RATE * 3);
    int64_t before = headless_last_take_back();
    mod_set_key(-2);
    // The take-back waits for a pass in the new key; the worker makes one.
    for (int i = 0; i < 400 && headless_last_take_back() == before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        audio_take_back();
    }
    int64_t back = headless_last_take_back();
    ASSERT_NE(back, before) << "the new key never took over";
    pull_frames(RATE * 10);
    std::vector<ModNoteOn> fed = on_channel(take_all(), TUNE_CHANNEL);
    mod_stop();
    mod_set_key(0);
    // The last word on each note: the file's key before the take-back, two
    // semitones down from it on.
    std::map<int64_t, uint8_t> last;
    for (const ModNoteOn& n : fed) last[n.song_frame] = n.note;
    ASSERT_EQ(last.size(), scan.notes.size());
    int moved = 0;
    for (const ModScanNote& n : scan.notes) {
        uint8_t expect = n.start_frame >= back ? mod_moved_note(n.note, -2) : n.note;
        EXPECT_EQ(last[n.start_frame], expect) << n.start_frame;
        moved += n.start_frame >= back;
    }
    EXPECT_GT(moved, 3);
    EXPECT_LT(moved, static_cast<int>(scan.notes.size()));
}

TEST_F(ModNotesTest, AMovedNoteStaysInsideProtrackersRange) {
    struct Case {
        uint8_t note;
        int key;
        uint8_t moved;
    };
    for (Case c : {Case{60, -2, 58}, Case{60, 6, 66}, Case{83, 3, 84}, Case{50, -6, 49}, Case{0, 3, 0},
                   Case{70, 0, 70}})
        EXPECT_EQ(mod_moved_note(c.note, c.key), c.moved) << int(c.note) << " by " << c.key;
}

}  // namespace
