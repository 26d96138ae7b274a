// A song and a singer for the tables of the score: a melody of six lines
// (steps, a repeated note, a leap of a fifth, half notes, rests between the
// lines), and a voice that sings it as a vowel with a little vibrato, drift
// and breath, gliding between joined notes, moved off pitch or in time as a
// case asks; white noise over it, and the speakers' own tune as an
// instrument, to be mixed in as an echo. All made here, at 48 kHz.
#pragma once
#include <cstdint>
#include <vector>

struct VoiceNote {
    double start = 0, end = 0;  // seconds of the song
    double midi = 0;
    int line = 0;
};
struct VoiceSong {
    std::vector<VoiceNote> notes;
    int lines = 0;
    double seconds = 0;  // to a little past the last note
};
// The melody, from the start key's note (C4 for 0) and at a quarter note's length.
VoiceSong voice_song(double lowest_midi = 60, double quarter_s = 0.42);

struct VoiceSinger {
    double rate = 48000;
    double rms = 0.1;           // the voice's level while it sings (-20 dB of full scale)
    double semitones = 0;       // every note moved by this ...
    double cents = 0;           // ... and this
    double late_s = 0;          // the whole voice later (or earlier) than the song by this
    double vibrato_cents = 20;  // each way ...
    double vibrato_hz = 5.5;
    double drift_cents = 6;     // a held note's slow wander, each way
    double shimmer = 0.1;
    double breath = 0.03;       // breath noise against the voice's level (0.5: 6 dB under it)
    double glide_s = 0.04;      // from one joined note's pitch to the next's, the level dipping
    // Empty: the vowel "ah" at each note's own pitch (its formants stay). Else
    // the same timbre at every pitch, as an instrument's.
    std::vector<double> harmonics;
    uint32_t seed = 1;
};
// The voice from the song's start, for the song's length (and the lateness).
std::vector<float> voice_sing(const VoiceSong& song, const VoiceSinger& singer);
// The speakers' tune as a module plays it: an instrument's steady tone on
// every note, at the level given, no vibrato, no breath.
VoiceSinger voice_instrument(double rms);

// x + y * gain, y delayed by delay_s (y's samples past x's end are dropped).
void voice_mix(std::vector<float>* x, const std::vector<float>& y, double gain, double delay_s,
               double rate = 48000);
// White noise over the whole of x at rms.
void voice_add_noise(std::vector<float>* x, double rms, uint32_t seed = 7);
double voice_db(double db);  // the gain of db decibels
