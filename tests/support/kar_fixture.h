// Karaoke files for the tests of cantovo-kar's folders: a title, lines of
// lyric events over a tune, and as busy a band as the player's memory
// needs to be put to the test.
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
