/*
 * Builds a karaoke MIDI file in memory from a title and lines of text. The words set the length:
 * the end of the last line bounds the tune and the optional band, so without lines there are no
 * notes. Title and tempo, words, tune and band each get a track.
 */
#include "support/kar_fixture.h"

#include "support/smf_fixture.h"

std::string kar_fixture_file(const KarFixture& f) {
    SmfTrack conductor = {smf_meta(0, 0x03, f.title), smf_tempo(0, 500000)};
    SmfTrack words, tune, band;
    uint32_t end = 0;
    for (size_t i = 0; i < f.lines.size(); ++i) {
        uint32_t tick = uint32_t(i) * f.spacing;
        // The slash is the karaoke sign for a new line, so the first line goes without it.
        words.push_back(smf_meta(tick, 0x05, (i ? "/" : "") + f.lines[i]));
        end = tick + f.spacing;
    }
    // The tune: a note a beat under the words.
    tune.push_back(smf_program(0, 0, 73));
    for (uint32_t t = 0; t < end; t += 480) smf_note(tune, t, 400, 0, 64 + int(t / 480 % 8));
    if (f.busy) {
        band.push_back(smf_program(0, 1, 33));
        band.push_back(smf_program(0, 2, 48));
        band.push_back(smf_program(0, 4, 0));
        for (uint32_t t = 0, i = 0; t < end; t += 240, ++i) {
            smf_note(band, t, 200, 1, 28 + int(i % 24), 100);
            // Root and spacing both change: i = 1 gives 49, 52, 55 and i = 2 gives 50, 54, 58.
            for (int k = 0; k < 3; ++k)
                smf_note(band, t, 220, 4, 48 + int(i % 12) + k * int(2 + i % 5), 80);
            smf_note(band, t, 230, 2, 55 + int(i % 17), 70);
            smf_note(band, t, 30, 9, 35 + int(i % 22), 90);
            smf_note(band, t, 30, 9, 42, 70);
        }
    }
    return smf_file({conductor, words, tune, band});
}

std::vector<std::string> kar_fixture_lines(size_t count, size_t length) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < count; ++i) {
        std::string line = std::to_string(i + 1) + " ";
        while (line.size() < length) line += "la ";
        line.resize(length);
        // A cut can fall after a space: "1 la " at length 5 becomes "1 laa".
        if (line.back() == ' ') line.back() = 'a';
        lines.push_back(line);
    }
    return lines;
}
