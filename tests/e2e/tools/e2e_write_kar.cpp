// Writes a small MIDI karaoke file: text-event words with @ headers on a
// "Words" track, the tune on MIDI channel 5 (a flute), a piano that follows
// it with chords, a bass and drums; 1 bar of introduction, then two lines.
//
//   e2e_write_kar <file> [cut]
//
// With "cut" the file stops in the middle of a track, as a broken download
// would.
#include <cstdio>
#include <string>

#include "support/smf_fixture.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: e2e_write_kar <file> [cut]\n");
        return 2;
    }
    const uint32_t Q = 480;
    const int tune[14] = {60, 60, 67, 67, 69, 69, 67, 65, 65, 64, 64, 62, 62, 60};
    const char* syllables[14] = {"\\Twin", "kle ", "twin", "kle ", "lit",   "tle ", "star",
                                 "/How ",  "I ",   "won",  "der ", "what ", "you ", "are"};
    SmfTrack conductor = {smf_meta(0, 0x03, "Twinkle Test"), smf_tempo(0, 500000)};
    SmfTrack words = {smf_meta(0, 0x03, "Words"), smf_meta(0, 0x01, "@KMIDI KARAOKE FILE"),
                      smf_meta(0, 0x01, "@TTwinkle Test"), smf_meta(0, 0x01, "@TCantovo")};
    SmfTrack melody = {smf_meta(0, 0x03, "Melody"), smf_program(0, 4, 73)};
    SmfTrack piano = {smf_meta(0, 0x03, "Piano"), smf_program(0, 0, 0)};
    SmfTrack bass = {smf_meta(0, 0x03, "Bass"), smf_program(0, 1, 33)};
    SmfTrack drums = {smf_meta(0, 0x03, "Drums")};
    for (int i = 0; i < 14; ++i) {
        // Two lines of seven quarters, the last note of each a half.
        uint32_t t = 4 * Q + (i < 7 ? i : i + 1) * Q;
        uint32_t length = (i == 6 || i == 13) ? 2 * Q - 40 : Q - 40;
        words.push_back(smf_meta(t, 0x01, syllables[i]));
        smf_note(melody, t, length, 4, tune[i] + 12, 110);
        smf_note(piano, t, length, 0, tune[i], 70);
        smf_note(piano, t, length, 0, tune[i] - 5, 60);
    }
    for (uint32_t bar = 0; bar < 5; ++bar) {
        smf_note(bass, bar * 4 * Q, 2 * Q, 1, 36, 100);
        smf_note(bass, bar * 4 * Q + 2 * Q, 2 * Q, 1, 43, 100);
        for (uint32_t beat = 0; beat < 4; ++beat) {
            smf_note(drums, (bar * 4 + beat) * Q, Q / 4, 9, beat % 2 ? 38 : 36, 100);
            smf_note(drums, (bar * 4 + beat) * Q + Q / 2, Q / 4, 9, 42, 80);
        }
    }
    std::string bytes = smf_file({conductor, words, melody, piano, bass, drums}, Q);
    if (argc == 3) bytes.resize(bytes.size() * 2 / 3);
    FILE* file = std::fopen(argv[1], "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
        std::perror(argv[1]);
        return 2;
    }
    return 0;
}
