// The MIDI reader: what it makes of well-formed files (running status, the
// tempo map from every track, SMPTE time, note-on velocity 0, notes left
// sounding) and the one phrase it gives for each kind of broken file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi_file.h"
#include "support/smf_fixture.h"

namespace {

SmfTrack one_note_track() {
    SmfTrack track;
    smf_note(track, 0, 480, 0, 60);
    return track;
}

MidiFile read_ok(const std::string& bytes) {
    MidiFile midi;
    std::string error;
    EXPECT_TRUE(midi_read(bytes, &midi, &error)) << error;
    return midi;
}

TEST(MidiRead, RunningStatusVelocityZeroAndNotesLeftSounding) {
    // Three note-ons of channel 2 under one status byte; the second's
    // velocity-0 event ends the first; the last never ends.
    std::string body = std::string("\x00\x92\x3C\x64", 4) + "\x83\x60" +
                       std::string("\x3C\x00", 2) + std::string("\x00\x3E\x50", 3) + "\x81\x70" +
                       std::string("\x3E\x00", 2) + std::string("\x00\x40\x70", 3) + "\x83\x60" +
                       std::string("\xFF\x2F\x00", 3);
    MidiFile midi = read_ok(smf_header(0, 1, 480) + smf_chunk("MTrk", body));
    ASSERT_EQ(midi.notes.size(), 3u);
    EXPECT_EQ(midi.notes[0].key, 60);
    EXPECT_EQ(midi.notes[0].channel, 2);
    EXPECT_EQ(midi.notes[0].end, 480u);
    EXPECT_EQ(midi.notes[1].key, 62);
    EXPECT_EQ(midi.notes[1].start, 480u);
    EXPECT_EQ(midi.notes[1].end, 720u);
    EXPECT_EQ(midi.notes[1].velocity, 0x50);
    EXPECT_EQ(midi.notes[2].start, 720u);
    EXPECT_EQ(midi.notes[2].end, 1200u);  // the end of its track
    EXPECT_EQ(midi.end_tick, 1200u);
}

TEST(MidiRead, TempoMapFromEveryTrackAndTexts) {
    SmfTrack conductor = {smf_tempo(0, 1000000), smf_meta(0, 0x03, "Song")};
    SmfTrack words = {smf_meta(0, 0x03, "Words"), smf_tempo(960, 250000),
                      smf_meta(960, 0x05, "Hel"), smf_meta(1200, 0x05, "lo")};
    SmfTrack notes = one_note_track();
    notes.push_back(smf_program(0, 0, 40));
    MidiFile midi = read_ok(smf_file({conductor, words, notes}, 480));
    ASSERT_EQ(midi.tempos.size(), 2u);
    EXPECT_EQ(midi.track_count, 3);
    EXPECT_EQ(midi.track_names, (std::vector<std::string>{"Song", "Words", ""}));
    // Two quarters at 1 s each, then half a quarter at 0.25 s.
    EXPECT_DOUBLE_EQ(midi_seconds_at(midi, 960), 2.0);
    EXPECT_DOUBLE_EQ(midi_seconds_at(midi, 1200), 2.125);
    ASSERT_EQ(midi.texts.size(), 4u);
    EXPECT_EQ(midi.texts[2].bytes, "Hel");
    EXPECT_EQ(midi.texts[2].track, 1);
    ASSERT_EQ(midi.programs.size(), 1u);
    EXPECT_EQ(midi.programs[0].program, 40);
}

TEST(MidiRead, SmpteDivisionAndDefaultTempo) {
    // 25 frames a second, 40 ticks a frame: 1000 ticks a second.
    MidiFile smpte = read_ok(smf_file({one_note_track()}, uint16_t(0xE728), 0));
    EXPECT_EQ(smpte.smpte_fps, 25);
    EXPECT_EQ(smpte.ticks_per_frame, 40);
    EXPECT_DOUBLE_EQ(midi_seconds_at(smpte, 1500), 1.5);
    MidiFile plain = read_ok(smf_file({one_note_track()}, 96, 0));
    EXPECT_DOUBLE_EQ(midi_seconds_at(plain, 96), 0.5);
}

struct BrokenCase {
    const char* name;
    std::string bytes;
    const char* error;
};

TEST(MidiRead, BrokenFilesSayWhatIsWrong) {
    std::string header = smf_header(1, 1, 480);
    std::string good = smf_file({one_note_track()});
    std::string note_on = std::string("\x00\x90\x3C\x64", 4);
    const std::vector<BrokenCase> cases = {
        {"empty", "", "no MThd header"},
        {"not MIDI", "RIFFxxxxWAVEfmt garbage here", "no MThd header"},
        {"header cut off", good.substr(0, 12), "no MThd header"},
        {"header length past end", std::string("MThd\x00\x00\x00\x40\x00\x01", 10) + "abcd",
         "the MThd header is cut off"},
        {"format 2", smf_file({one_note_track()}, 480, 2),
         "format 2 (independent songs in one file) is not supported"},
        {"zero division", smf_file({one_note_track()}, 0), "zero ticks per quarter note"},
        {"no tracks", smf_header(0, 0, 480), "no tracks"},
        {"track past end", good.substr(0, good.size() - 3),
         "track 1 runs past the end of the file"},
        {"event past its track", header + smf_chunk("MTrk", std::string("\x00\xFF\x05\x10Hi", 6)),
         "track 1 has an event running past its end"},
        {"bad varlen", header + smf_chunk("MTrk", std::string("\xFF\xFF\xFF\xFF\x00", 5)),
         "track 1 has a bad variable-length number"},
        {"data with no status", header + smf_chunk("MTrk", std::string("\x00\x3C\x64", 3)),
         "track 1 has data bytes with no status"},
        {"cut inside a note", header + smf_chunk("MTrk", note_on.substr(0, 3)),
         "track 1 ends inside an event"},
        {"second track cut",
         smf_header(1, 2, 480) + smf_track(one_note_track()) +
             smf_track(one_note_track()).substr(0, 10),
         "track 2 runs past the end of the file"},
        {"no notes", smf_file({{smf_meta(0, 0x05, "la")}}), "no notes"},
        // Cut exactly between two chunks: the tracks left read well, and
        // what the missing ones played would be lost without a word.
        {"cut at a chunk boundary",
         smf_header(1, 3, 480) + smf_track(one_note_track()) + smf_track(one_note_track()),
         "the file is cut off: 2 of the 3 tracks its header declares"},
        {"far more tracks declared than present",
         smf_header(1, 65535, 480) + smf_track(one_note_track()) + smf_track(one_note_track()),
         "the file is cut off: 2 of the 65535 tracks its header declares"},
    };
    for (const BrokenCase& c : cases) {
        MidiFile midi;
        std::string error;
        EXPECT_FALSE(midi_read(c.bytes, &midi, &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

}  // namespace
