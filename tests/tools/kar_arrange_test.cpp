// The band's three module channels when the file has more parts than that:
// the parts that make the most of the file's sound get them, their loudness
// measured from the SoundFont's own instruments, whatever their roles, their
// number of notes or how long they sound; the parts left over are heard in
// the harmony channel's chords, sampled with every instrument in them, or a
// bass line left over in the bass channel's.
#include "kar_arrange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kar_music.h"
#include "support/smf_fixture.h"
#include "support/soundfont_once.h"

namespace {

constexpr int TUNE = 3;  // the tune's MIDI channel
constexpr uint32_t Q = 480;
constexpr int BARS = 8;

struct Band {
    int channel;
    int program;     // -1: the drum kit on channel 10
    int velocity;
    int volume;      // controller 7
    bool long_notes; // a note a bar held to its end; else a short note a beat
    bool low = false; // one note below C3 a strike, as a bass plays, whatever the program
};

// A flute tune, a note a beat, over the given band: each pitched part plays
// a triad (or, below C3, one note) on every beat or every bar, the drums a
// kick or snare on each beat.
MidiFile song_of(const std::vector<Band>& band) {
    SmfTrack tune = {smf_program(0, TUNE, 73)}, parts;
    for (int b = 0; b < BARS * 4; ++b) smf_note(tune, uint32_t(b) * Q, Q - 40, TUNE, 72 + b % 5, 90);
    for (const Band& p : band) {
        parts.push_back(smf_control(0, p.channel, 7, p.volume));
        if (p.program >= 0) parts.push_back(smf_program(0, p.channel, p.program));
        for (int b = 0; b < BARS * 4; ++b) {
            uint32_t at = uint32_t(b) * Q;
            if (p.program < 0) {
                smf_note(parts, at, 60, p.channel, b % 2 ? 38 : 36, p.velocity);
                continue;
            }
            if (p.long_notes && b % 4) continue;
            uint32_t length = p.long_notes ? 4 * Q - 20 : Q / 4;
            bool bass = p.low || (p.program >= 32 && p.program <= 39);
            int root = bass ? 36 : 55;
            for (int k : bass ? std::vector<int>{0} : std::vector<int>{0, 4, 7})
                smf_note(parts, at, length, p.channel, root + k, p.velocity);
        }
    }
    MidiFile midi;
    std::string error;
    EXPECT_TRUE(midi_read(smf_file({{smf_tempo(0, 500000)}, tune, parts}), &midi, &error))
        << error;
    return midi;
}

std::vector<int> kept_channels(const std::vector<KarPart>& parts) {
    std::vector<int> kept;
    for (int i = 0; i < 3; ++i)
        if (parts[size_t(i)].midi_channel >= 0) kept.push_back(parts[size_t(i)].midi_channel);
    std::sort(kept.begin(), kept.end());
    return kept;
}

TEST(KarArrange, TheBandChannelsGoToThePartsThatMakeMostOfTheSound) {
    struct Case {
        const char* name;
        std::vector<Band> band;
        std::vector<int> kept;  // MIDI channels, 0..15
    };
    const Case cases[] = {
        // A soft piano holding chords all through, the part sounding longest,
        // loses its channel to a bass, strings and an organ that play louder.
        {"a soft part left out",
         {{0, 33, 110, 110, false},
          {1, 0, 25, 40, true},
          {2, 48, 110, 110, true},
          {4, 16, 100, 100, false}},
         {0, 2, 4}},
        // Drums struck softly on a quiet channel make less of the sound than
        // three pitched parts: no fixed plan keeps them.
        {"quiet drums left out",
         {{0, 33, 110, 110, false},
          {2, 48, 110, 110, true},
          {4, 16, 100, 100, false},
          {9, -1, 20, 30, false}},
         {0, 2, 4}},
        // Loud drums and a loud bass keep theirs; of the two chord parts the
        // louder instrument at the same velocity and volume stays: a church
        // organ (19) against a celesta (8).
        {"loud drums, the louder instrument",
         {{0, 33, 110, 110, false},
          {1, 8, 90, 100, true},
          {2, 19, 90, 100, true},
          {9, -1, 120, 127, false}},
         {0, 2, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<KarPart> parts = kar_arrange(test_soundfont(), song_of(c.band), TUNE, 31);
        EXPECT_EQ(kept_channels(parts), c.kept);
        EXPECT_EQ(parts[3].midi_channel, TUNE);
        // Drums keep the drum channel's place; a bass program plays the bass.
        for (int i = 0; i < 3; ++i) {
            const KarPart& p = parts[size_t(i)];
            if (p.midi_channel == 9) {
                EXPECT_EQ(p.role, "drums");
            }
            if (p.midi_channel == 0) {
                EXPECT_EQ(p.role, "bass");
            }
        }
    }
}

bool holds(const KarSound& sound, int program) {
    return std::find(sound.programs.begin(), sound.programs.end(), program) !=
           sound.programs.end();
}

TEST(KarArrange, PartsLeftOverAreHeardInTheHarmonysChords) {
    // Bass, drums and a loud distorted guitar take the three channels;
    // strings holding each bar's chord and a softer organ on every beat are
    // left over and join the guitar's chords.
    MidiFile midi = song_of({{0, 33, 110, 110, false},
                             {1, 30, 120, 120, false},
                             {2, 48, 80, 100, true},
                             {4, 16, 45, 90, false},
                             {9, -1, 120, 127, false}});
    std::vector<KarPart> parts = kar_arrange(test_soundfont(), midi, TUNE, 31);
    EXPECT_EQ(kept_channels(parts), (std::vector<int>{0, 1, 9}));
    const KarPart& harmony = parts[2];
    EXPECT_EQ(harmony.midi_channel, 1);
    EXPECT_EQ(harmony.role, "chords");
    for (const char* name : {"Distortion Guitar", "String Ensemble 1", "Drawbar Organ"})
        EXPECT_NE(harmony.instrument.find(name), std::string::npos) << harmony.instrument;
    // A strike on the bar holds the guitar's chord and the strings' in one
    // sound, a strike on another beat the guitar's and the organ's.
    bool bar = false, beat = false;
    for (const KarEvent& e : harmony.events) {
        const KarSound& sound = harmony.sounds[size_t(e.sound)];
        EXPECT_TRUE(holds(sound, 30)) << "at " << e.start << " s";
        bool on_bar = e.tick % (4 * Q) == 0;
        if (on_bar) bar = bar || holds(sound, 48);
        if (!on_bar) beat = beat || holds(sound, 16);
        EXPECT_EQ(sound.programs.size(), sound.keys.size());
        EXPECT_LE(sound.keys.size(), 6u);
    }
    EXPECT_TRUE(bar);
    EXPECT_TRUE(beat);
    // One event a beat: notes struck together are one strike.
    EXPECT_EQ(harmony.events.size(), size_t(BARS * 4));
    size_t sounds = 0;
    for (const KarPart& p : parts) sounds += p.sounds.size();
    EXPECT_LE(sounds, 31u);
}

TEST(KarArrange, ABassLineLeftOverJoinsTheBassChannelNotTheChords) {
    // A loud sawtooth lead playing low takes the bass channel, as the
    // lowest of the three loudest; a softer finger bass is left over with
    // the strings, and plays in the bass channel's sounds, not in the
    // guitar's chords.
    MidiFile midi = song_of({{0, 81, 120, 120, false, true},
                             {1, 30, 120, 120, false},
                             {4, 33, 60, 80, false},
                             {5, 48, 50, 80, true},
                             {9, -1, 120, 127, false}});
    std::vector<KarPart> parts = kar_arrange(test_soundfont(), midi, TUNE, 31);
    EXPECT_EQ(kept_channels(parts), (std::vector<int>{0, 1, 9}));
    EXPECT_EQ(parts[0].role, "bass");
    EXPECT_EQ(parts[0].instrument, "Lead 2 (sawtooth) + Electric Bass (finger)");
    EXPECT_EQ(parts[2].instrument, "Distortion Guitar + String Ensemble 1");
    bool both = false;
    for (const KarEvent& e : parts[0].events) {
        const KarSound& sound = parts[0].sounds[size_t(e.sound)];
        both = both || (holds(sound, 81) && holds(sound, 33));
    }
    EXPECT_TRUE(both);
    size_t sounds = 0;
    for (const KarPart& p : parts) sounds += p.sounds.size();
    EXPECT_LE(sounds, 31u);
}

TEST(KarArrange, AHeldChordCutByTheHarmonysOwnLineIsCarriedOn) {
    // The strings' bar-long chord (1.98 s) is left over and joins the guitar,
    // which strikes on every beat (0.5 s): the strike that cuts the chord
    // while it has a second or more to sound carries it on; later ones do not.
    MidiFile midi = song_of({{0, 33, 110, 110, false},
                             {1, 30, 120, 120, false},
                             {2, 48, 80, 100, true},
                             {9, -1, 120, 127, false}});
    std::vector<KarPart> parts = kar_arrange(test_soundfont(), midi, TUNE, 31);
    ASSERT_EQ(kept_channels(parts), (std::vector<int>{0, 1, 9}));
    const KarPart& harmony = parts[2];
    ASSERT_EQ(harmony.events.size(), size_t(BARS * 4));
    for (const KarEvent& e : harmony.events) {
        int beat = int(e.tick / Q % 4);
        const KarSound& sound = harmony.sounds[size_t(e.sound)];
        EXPECT_TRUE(holds(sound, 30)) << "at " << e.start << " s";
        EXPECT_EQ(holds(sound, 48), beat <= 1) << "beat " << beat << " at " << e.start << " s";
    }
}

TEST(KarArrange, ChordsBeyondThreeOctavesPlayInTheFilesOwnRegister) {
    // Strings alternate a major triad low and a minor one high, over a
    // bass. Within three octaves the two sounds share one rendered key;
    // wider apart, each is rendered where it plays, so that no chord is
    // folded an octave into another register.
    struct Case {
        const char* name;
        int low_root, high_root;
        bool one_key;
    };
    const Case cases[] = {{"two octaves apart", 48, 72, true},
                          {"four octaves apart", 36, 84, false}};
    for (const Case& c : cases) {
        SmfTrack tune = {smf_program(0, TUNE, 73)}, band = {smf_program(0, 0, 33),
                                                           smf_program(0, 1, 48)};
        for (int b = 0; b < BARS * 4; ++b) {
            uint32_t at = uint32_t(b) * Q;
            smf_note(tune, at, Q - 40, TUNE, 72 + b % 5, 90);
            smf_note(band, at, Q - 40, 0, 31 + b % 3, 100);
            bool high = b % 8 >= 4;
            int root = (high ? c.high_root : c.low_root) + b % 2 * 2;
            for (int k : high ? std::vector<int>{0, 3, 7} : std::vector<int>{0, 4, 7})
                smf_note(band, at, Q - 40, 1, root + k, 100);
        }
        MidiFile midi;
        std::string error;
        ASSERT_TRUE(midi_read(smf_file({{smf_tempo(0, 500000)}, tune, band}), &midi, &error))
            << error;
        std::vector<KarPart> parts = kar_arrange(test_soundfont(), midi, TUNE, 31);
        const KarPart* strings = nullptr;
        for (const KarPart& p : parts)
            if (p.midi_channel == 1) strings = &p;
        ASSERT_NE(strings, nullptr) << c.name;
        ASSERT_EQ(strings->sounds.size(), 2u) << c.name;
        for (const KarEvent& e : strings->events) {
            const KarSound& sound = strings->sounds[size_t(e.sound)];
            EXPECT_FALSE(e.folded) << c.name << " at " << e.start << " s";
            // The sound's lowest key is its rendered root, C-3 plays it.
            EXPECT_EQ(sound.keys.front() + e.note - KAR_RENDER_NOTE, e.key)
                << c.name << " at " << e.start << " s";
        }
        EXPECT_EQ(strings->sounds[0].keys.front() == strings->sounds[1].keys.front(), c.one_key)
            << c.name;
    }
}

TEST(KarArrange, AHeldSoundsEnergyGrowsWithItsLengthAStruckOnesDoesNot) {
    KarSound organ{false, 19, {60}}, kick{true, 0, {36}};
    double organ_1 = kar_synth_energy(test_soundfont(), organ, 1.0);
    double organ_3 = kar_synth_energy(test_soundfont(), organ, 3.0);
    EXPECT_GT(organ_1, 0);
    // Held past its rendering, it keeps its last loudness.
    EXPECT_NEAR(organ_3 / organ_1, 3.0, 0.6);
    double kick_1 = kar_synth_energy(test_soundfont(), kick, 1.0);
    double kick_3 = kar_synth_energy(test_soundfont(), kick, 3.0);
    EXPECT_GT(kick_1, 0);
    EXPECT_LT(kick_3 / kick_1, 1.05);
    // Measured once, the same again.
    EXPECT_EQ(kar_synth_energy(test_soundfont(), organ, 1.0), organ_1);
    // A sound of several instruments plays each key in its own: an organ
    // and a celesta together sound as the two apart, not as two organs.
    KarSound both{false, 19, {60, 72}, {19, 8}}, celesta{false, 8, {72}},
        organs{false, 19, {60, 72}};
    double apart = organ_3 + kar_synth_energy(test_soundfont(), celesta, 3.0);
    EXPECT_NEAR(kar_synth_energy(test_soundfont(), both, 3.0) / apart, 1.0, 0.35);
    EXPECT_GT(kar_synth_energy(test_soundfont(), organs, 3.0) / apart, 1.5);
}

}  // namespace
