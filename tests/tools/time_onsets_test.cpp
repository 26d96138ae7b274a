// The note onsets cantovo-time finds, against the sound libxmp renders for
// the same module: modules made here with speed and tempo changes, breaks,
// jumps, loops and delays, each note a short blip with silence after it, so
// that every note is seen in the audio where it starts.
#include <gtest/gtest.h>
#include <xmp.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lyric_clock.h"
#include "mod_writer.h"
#include "onsets.h"
#include "support/test_machine.h"

namespace {

constexpr int LEAD = 3;     // the channel scanned (the module's fourth)
// A separate channel, so an effect on a row does not take the place of the lead note's own effect.
constexpr int EFFECTS = 0;  // where the fixtures keep speed, tempo and jumps
constexpr int OTHER = 1;    // notes that must not count

// Frames of silence before a sound that make it a new onset.
constexpr int QUIET_FRAMES = 16;
// The rendered sound may start a few frames into its tick (the mixer's
// ramp); never before it.
constexpr uint64_t RAMP_FRAMES = 4;

ModSample blip() {
    ModSample s;
    s.name = "blip";
    // A square wave with no zero sample in it, so the sound has no gap of its own. At period 428,
    // about 8287 Hz, 64 samples last 7.7 ms, less than the 9.8 ms tick of the fastest tempo, 255.
    for (int i = 0; i < 64; ++i) s.data.push_back(i % 8 < 4 ? 90 : -90);
    return s;  // no loop: it ends well inside one tick
}

// Sample 2: a tone that rings for several rows (about half a second).
constexpr uint8_t LONG_TONE = 2;
ModSample long_tone() {
    ModSample s;
    s.name = "long";
    for (int i = 0; i < 4000; ++i) s.data.push_back(i % 8 < 4 ? 90 : -90);
    return s;
}

// Builds a pattern by chained calls, each returning the object itself. note() replaces the whole
// cell, while fx() changes only effect and param in the EFFECTS channel, so for a row that needs
// both on that channel note() must come before fx().
struct Pattern {
    ModPattern p{};
    Pattern& note(int row, uint8_t effect = 0, uint8_t param = 0, int channel = LEAD) {
        p.rows[row][channel] = ModNote{1, 428, effect, param};
        return *this;
    }
    Pattern& fx(int row, uint8_t effect, uint8_t param) {
        p.rows[row][EFFECTS].effect = effect;
        p.rows[row][EFFECTS].param = param;
        return *this;
    }
};

ModSong song_of(std::vector<Pattern> patterns, std::vector<uint8_t> orders = {}) {
    ModSong song;
    song.title = "onsets";
    song.samples.push_back(blip());
    song.samples.push_back(long_tone());
    for (Pattern& p : patterns) song.patterns.push_back(p.p);
    if (orders.empty())
        for (size_t i = 0; i < patterns.size(); ++i) orders.push_back(static_cast<uint8_t>(i));
    song.orders = orders;
    return song;
}

struct Rendered {
    std::vector<uint64_t> onsets;  // frames where the lead channel's sound starts
    uint64_t loop_frame = 0;       // where libxmp counts the first loop of the song
};

// The module through libxmp alone, the lead channel heard by itself, for
// frames frames.
Rendered render(const ModSong& song, int rate, uint64_t frames) {
    std::vector<uint8_t> image = mod_encode(song);
    xmp_context ctx = xmp_create_context();
    Rendered r;
    // EXPECT, since the ASSERT macros return without a value and cannot stand in a function that
    // returns one.
    EXPECT_EQ(xmp_load_module_from_memory(ctx, image.data(), static_cast<long>(image.size())), 0);
    EXPECT_EQ(xmp_start_player(ctx, rate, XMP_FORMAT_MONO), 0);
    xmp_set_player(ctx, XMP_PLAYER_MODE, XMP_MODE_PROTRACKER);
    // libxmp 4.5 mutes with 1.
    for (int c = 0; c < 4; ++c) xmp_channel_mute(ctx, c, c == LEAD ? 0 : 1);
    uint64_t at = 0;
    // Starts as if silence had gone before, so a note at frame 0 counts as an onset.
    int quiet = QUIET_FRAMES;
    while (at < frames) {
        // One libxmp frame is a whole tick of audio, so at, which counts samples, can pass frames
        // by part of a tick.
        xmp_play_frame(ctx);
        xmp_frame_info fi;
        xmp_get_frame_info(ctx, &fi);
        // Taken before the tick's samples are counted, so it is the frame where the first repeated
        // tick begins.
        if (fi.loop_count > 0 && r.loop_frame == 0) r.loop_frame = at;
        const int16_t* samples = static_cast<const int16_t*>(fi.buffer);
        int n = fi.buffer_size / static_cast<int>(sizeof(int16_t));
        for (int i = 0; i < n; ++i, ++at) {
            if (samples[i] == 0) {
                ++quiet;
                continue;
            }
            if (quiet >= QUIET_FRAMES) r.onsets.push_back(at);
            quiet = 0;
        }
    }
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    return r;
}

TimeScan scan(const std::string& name, int rate, double until_ms = 0, int channel = LEAD) {
    TimeScanRequest request;
    request.module_name = name;
    request.channel = channel;
    request.rate = static_cast<uint32_t>(rate);
    request.until_ms = until_ms;
    return time_scan(request);
}

struct OnsetCase {
    const char* name;
    ModSong song;
    TimeScanEnd end;
    size_t notes;  // onsets in the song, counted by hand from the patterns
};

// The songs marked RAN_OFF break out of their last pattern with a D effect: there is no position
// after it, so they run off the end without playing the rest of the 64 rows.
std::vector<OnsetCase> onset_cases() {
    std::vector<OnsetCase> cases;
    // F sets the ticks per row below 0x20 and the tempo from there on, so 3, 5 and 1 are speeds
    // and 150, 64 and 0xFF tempos. At speed 1, rows 14 to 16 are one tick apart.
    cases.push_back({"speed and tempo changes",
                     song_of({Pattern{}
                                  .fx(0, 0xF, 3)
                                  .note(0)
                                  .note(1)
                                  .note(2)
                                  .fx(4, 0xF, 5)
                                  .note(4)
                                  .note(6)
                                  .fx(8, 0xF, 150)
                                  .note(8)
                                  .fx(10, 0xF, 64)
                                  .note(10)
                                  .note(12)
                                  .fx(14, 0xF, 1)
                                  .note(14)
                                  .note(15)
                                  .fx(16, 0xF, 0xFF)
                                  .note(16)
                                  .fx(17, 0xD, 0)}),
                     TimeScanEnd::RAN_OFF, 11});
    // The break lands on row 8, so the note on row 2 of the second pattern is skipped: 2 + 2
    // notes.
    cases.push_back({"a pattern break into the middle of the next pattern",
                     song_of({Pattern{}.note(0).note(4).fx(6, 0xD, 0x08),
                              Pattern{}.note(2).note(8).note(12).fx(14, 0xD, 0)}),
                     TimeScanEnd::RAN_OFF, 4});
    cases.push_back({"a position jump over a pattern",
                     song_of({Pattern{}.note(0).fx(3, 0xB, 2), Pattern{}.note(0).note(4),
                              Pattern{}.note(0).note(5).fx(7, 0xD, 0)}),
                     TimeScanEnd::RAN_OFF, 3});
    // E60 marks row 2 and E62 goes back to it twice, so rows 2 to 4 play three times: 2 * 3 notes
    // in the loop and one on each side make 8.
    cases.push_back({"a pattern loop played three times",
                     song_of({Pattern{}
                                  .note(0)
                                  .fx(2, 0xE, 0x60)
                                  .note(2)
                                  .note(3)
                                  .fx(4, 0xE, 0x62)
                                  .note(6)
                                  .fx(7, 0xD, 0)}),
                     TimeScanEnd::RAN_OFF, 8});
    // A row has 6 ticks by default, 0 to 5, so delays of 2 and 5 sound and 6 never comes. The
    // delay of 8 does, because EE1 holds row 6 for a second round, 12 ticks in all: rows 0, 2, 6
    // and 8 count.
    cases.push_back({"note delays, one too long for its row",
                     song_of({Pattern{}
                                  .note(0, 0xE, 0xD2)
                                  .note(2, 0xE, 0xD5)
                                  .note(4, 0xE, 0xD6)
                                  .note(6, 0xE, 0xD8)
                                  .fx(6, 0xE, 0xE1)
                                  .note(8)
                                  .fx(9, 0xD, 0)}),
                     TimeScanEnd::RAN_OFF, 4});
    // EE3 holds row 2 for three more rows' time without striking its note again. Row 3 starts at
    // tick 12 + 4 * 6 = 36 instead of 18.
    cases.push_back({"a pattern delay holds the next note back",
                     song_of({Pattern{}.note(0).note(2).fx(2, 0xE, 0xE3).note(3).fx(4, 0xD, 0)}),
                     TimeScanEnd::RAN_OFF, 3});
    // Only rows 0 and 10 count: the slide on row 2 starts nothing once the blip has ended, C00
    // sets the volume to 0, EC0 cuts at tick 0, and row 8 is on OTHER.
    cases.push_back({"slides, silenced notes, an instrument alone and another channel",
                     song_of({Pattern{}
                                  .note(0)
                                  .note(2, 0x3, 0x20)
                                  .note(4, 0xC, 0)
                                  .note(6, 0xE, 0xC0)
                                  .note(8, 0, 0, OTHER)
                                  .note(10)
                                  .fx(12, 0xD, 0)}),
                     TimeScanEnd::RAN_OFF, 2});
    // A slide carries the ringing note on: no new sound starts, while a
    // plain note would start again.
    ModSong slide = song_of({Pattern{}.note(0).note(1, 0x3, 0x08).note(24).fx(26, 0xD, 0)});
    // note() writes sample 1, so the long tone is put in afterwards. It rings for about 0.48 s, or
    // four rows of 0.12 s: still heard at row 1, long silent by row 24.
    slide.patterns[0].rows[0][LEAD].sample = LONG_TONE;
    slide.patterns[0].rows[1][LEAD].sample = LONG_TONE;
    cases.push_back({"a slide from a note still ringing", slide, TimeScanEnd::RAN_OFF, 2});
    ModSong instrument_only = song_of({Pattern{}.note(0).note(2).fx(4, 0xD, 0)});
    instrument_only.patterns[0].rows[2][LEAD].period = 0;
    cases.push_back({"an instrument without a note", instrument_only, TimeScanEnd::RAN_OFF, 1});
    cases.push_back({"a jump back for ever",
                     song_of({Pattern{}.note(0).note(3), Pattern{}.note(1).fx(5, 0xB, 0)}),
                     TimeScanEnd::REPEATED, 3});
    cases.push_back({"a pattern that jumps to its own start",
                     song_of({Pattern{}.note(0).note(3).fx(5, 0xB, 0)}), TimeScanEnd::REPEATED, 2});
    // Only two positions exist, so 9 points past them and play goes on at 0: a repeat, not a
    // run-off.
    cases.push_back({"a jump past the end wraps to the start",
                     song_of({Pattern{}.note(0), Pattern{}.note(2).fx(4, 0xB, 9)}),
                     TimeScanEnd::REPEATED, 2});
    return cases;
}

class TimeOnsetsTest : public MachineTest {};

TEST_F(TimeOnsetsTest, OnsetsAreWhereLibxmpRendersTheNotes) {
    for (const OnsetCase& c : onset_cases()) {
        // At tempo 125 a tick is 880, 220.5 and 100 frames at these rates, so the rounding of
        // uneven ticks is tried too.
        for (int rate : {44000, 11025, 5000}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(rate) + " Hz");
            ASSERT_TRUE(mod_write_file("SONG.MOD", c.song));
            TimeScan s = scan("SONG.MOD", rate);
            EXPECT_EQ(s.end, c.end);
            EXPECT_EQ(s.rate, static_cast<uint32_t>(rate));
            Rendered r = render(c.song, rate, s.song_end_frame);
            // Both lists are held against the count made by hand, so an error shared by scan and
            // render would show; it also keeps the indexing below in range.
            ASSERT_EQ(s.onsets.size(), c.notes);
            ASSERT_EQ(r.onsets.size(), c.notes);
            for (size_t i = 0; i < c.notes; ++i) {
                SCOPED_TRACE(i);
                EXPECT_GE(r.onsets[i], s.onsets[i].frame);
                EXPECT_LT(r.onsets[i], s.onsets[i].frame + RAMP_FRAMES);
                EXPECT_EQ(s.onsets[i].tick, lyt_tick_at_or_after_frame(s.onsets[i].frame, rate));
                EXPECT_LE(s.onsets[i].frame, s.onsets[i].end_frame);
                if (i > 0) {
                    EXPECT_GT(s.onsets[i].frame, s.onsets[i - 1].frame);
                }
            }
        }
    }
}

TEST_F(TimeOnsetsTest, TheScanEndsWhereTheSongEndsOrFirstRepeats) {
    for (const OnsetCase& c : onset_cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(mod_write_file("SONG.MOD", c.song));
        TimeScan s = scan("SONG.MOD", 44000);
        // Rendering on, libxmp counts its first loop where the song starts
        // again: after the run-off or at the row played a second time.
        Rendered r = render(c.song, 44000, s.song_end_frame + 44000);
        // The extra second of audio lets libxmp reach its loop; if it did not, loop_frame would
        // stay 0 and the comparison fail.
        EXPECT_EQ(s.song_end_frame, r.loop_frame);
        EXPECT_EQ(s.end_frame, s.song_end_frame);
    }
}

TEST_F(TimeOnsetsTest, AModuleThatJumpsBackIsScannedOnPastTheLastStamp) {
    ModSong song = song_of({Pattern{}.note(0).note(3), Pattern{}.note(1).fx(5, 0xB, 0)});
    ASSERT_TRUE(mod_write_file("SONG.MOD", song));
    TimeScan once = scan("SONG.MOD", 44000);
    double pass_ms = time_ms_of_frame(once.song_end_frame, 44000);
    // Half a pass more than three, so the scan has to go on into a fourth and hold at least 3 * 3
    // onsets.
    double until_ms = 3.5 * pass_ms;
    TimeScan on = scan("SONG.MOD", 44000, until_ms);
    EXPECT_EQ(on.end, TimeScanEnd::REPEATED);
    // The song end stays that of the first pass, though the scan runs on beyond it.
    EXPECT_EQ(on.song_end_frame, once.song_end_frame);
    EXPECT_GE(time_ms_of_frame(on.end_frame, 44000), until_ms);
    Rendered r = render(song, 44000, on.end_frame);
    ASSERT_EQ(on.onsets.size(), r.onsets.size());
    EXPECT_GE(on.onsets.size(), 3 * once.onsets.size());
    for (size_t i = 0; i < r.onsets.size(); ++i) {
        EXPECT_GE(r.onsets[i], on.onsets[i].frame);
        EXPECT_LT(r.onsets[i], on.onsets[i].frame + RAMP_FRAMES);
    }
}

TEST_F(TimeOnsetsTest, OnlyTheChosenChannelCounts) {
    ModSong song =
        song_of({Pattern{}.note(0).note(2, 0, 0, OTHER).note(4).note(6, 0, 0, 0).fx(8, 0xD, 0)});
    ASSERT_TRUE(mod_write_file("SONG.MOD", song));
    // Channel 2 has no note, so its list must be empty. The break on row 8 lies in channel 0 and
    // adds no onset to the one on row 6.
    const struct {
        int channel;
        std::vector<int> rows;
    } cases[] = {{LEAD, {0, 4}}, {OTHER, {2}}, {EFFECTS, {6}}, {2, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        TimeScan s = scan("SONG.MOD", 44000, 0, c.channel);
        ASSERT_EQ(s.onsets.size(), c.rows.size());
        for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(s.onsets[i].row, c.rows[i]);
    }
}

}  // namespace
