// Karaoke files for the tests of cantovo-kar: a title, lines of lyric
// events over a tune, and as busy a band as the player's memory needs to be
// put to the test; songs sung in phrases, with or without line marks, one
// verse or several stacked on the same notes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct KarFixture {
    std::string title = "Song";
    // Each line's text, one syllable a line, spacing ticks apart (480 a
    // quarter note at 120 a minute).
    std::vector<std::string> lines = {"Hello world", "Sing on"};
    uint32_t spacing = 960;
    // A band of many sounds (chords of many shapes, a drum kit of many
    // pieces, strings), whose module wants all the room a module may have.
    bool busy = false;
};

std::string kar_fixture_file(const KarFixture& fixture);
// count lines of length bytes each, numbered so that no two are alike.
std::vector<std::string> kar_fixture_lines(size_t count, size_t length);

// A note of the tune and what is sung on it: a syllable for each verse
// (one for a note every verse sings), held length ticks, then rest ticks
// of silence in the tune.
struct KarFixtureNote {
    std::vector<std::string> verses;
    uint32_t length = 480;
    uint32_t rest = 0;
    bool starts_phrase = false;
};

// A phrase's notes: its words split at spaces and at '-' inside a word
// ("ci-ty"), a quarter note each (480 ticks at 120 a minute), the last held
// last ticks, then rest ticks of silence.
std::vector<KarFixtureNote> kar_fixture_phrase(const std::string& words, uint32_t last = 480,
                                               uint32_t rest = 0);
// Verses stacked: the notes of the first with each other verse's syllable
// beside its own, note for note (the verses sung to one rhythm).
std::vector<KarFixtureNote> kar_fixture_stacked(
    const std::vector<std::vector<KarFixtureNote>>& verses);
// The song: the syllables as lyric events on a track of their own (every
// verse's at its note's tick, verse 1's first), the tune on channel 1 (a
// flute, each note 30 ticks short of its length), a bass on channel 2; with
// line_marks a '/' opens each phrase but the first.
std::string kar_sung_file(const std::string& title, const std::vector<KarFixtureNote>& notes,
                          bool line_marks = false);

// A real MIDI file made a karaoke file: at each of the ticks (its tune's
// onsets) a syllable of each verse (stacked, verse 1's first), in a track
// added to the file, without line marks.
std::string kar_fixture_on_tune(const std::string& midi_file, const std::vector<uint32_t>& ticks,
                                const std::vector<std::string>& verses);
