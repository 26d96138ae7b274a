// The tune's channel when --melody is not given: a piano that doubles the
// voice (with chords and notes of its own), a line doubled exactly where
// only a track's name tells them apart, drums on every syllable, and a file
// whose words follow no channel.
#include "kar_tune.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/smf_fixture.h"

namespace {

constexpr int MELODY[8] = {60, 62, 64, 65, 67, 65, 64, 62};

struct Parts {
    bool piano = true;           // channel 2 doubles the voice with chords
    bool exact_double = false;   // channel 3 doubles it note for note...
    std::string double_name;     // ...on a track of this name
    bool words_on_notes = true;  // else the syllables fall between the notes
};

KarTuneChoice choose(const Parts& parts) {
    SmfTrack words, voice = {smf_meta(0, 0x03, "Track 1")}, piano, doubled, drums;
    doubled.push_back(smf_meta(0, 0x03, parts.double_name));
    for (int i = 0; i < 8; ++i) {
        uint32_t t = 480 + i * 480;
        words.push_back(smf_meta(parts.words_on_notes ? t : t + 120, 0x05, "la "));
        smf_note(voice, t, 400, 0, MELODY[i]);
        smf_note(drums, t, 100, 9, 36);
        smf_note(piano, t, 400, 1, MELODY[i]);
        smf_note(piano, t, 400, 1, MELODY[i] - 8);
        smf_note(piano, t, 400, 1, MELODY[i] - 12);
        smf_note(piano, t + 240, 200, 1, MELODY[i] + 7);
        smf_note(doubled, t, 400, 2, MELODY[i]);
    }
    std::vector<SmfTrack> tracks = {words, voice, drums};
    if (parts.piano) tracks.push_back(piano);
    if (parts.exact_double) tracks.push_back(doubled);
    MidiFile midi;
    std::string error;
    EXPECT_TRUE(midi_read(smf_file(tracks), &midi, &error)) << error;
    return kar_choose_tune(midi, kar_read_words(midi, {}), -1);
}

TEST(KarTune, FindsTheVoiceAmongItsDoubles) {
    struct Case {
        const char* name;
        Parts parts;
        int channel;
        std::string confidence;
    };
    const std::vector<Case> cases = {
        {"a piano doubles the voice", {}, 0, "sure"},
        {"an exact double on a track named Vocal", {true, true, "Vocal"}, 2, "sure"},
        {"an exact double with no name", {true, true, "Strings"}, 0, "unsure"},
        {"words between the notes", {true, false, "", false}, 0, "unsure"},
    };
    for (const Case& c : cases) {
        KarTuneChoice choice = choose(c.parts);
        EXPECT_EQ(choice.channel, c.channel) << c.name << ": " << choice.why;
        EXPECT_EQ(choice.confidence, c.confidence) << c.name << ": " << choice.why;
        EXPECT_NE(choice.channel, MIDI_DRUM_CHANNEL) << c.name;
    }
}

}  // namespace
