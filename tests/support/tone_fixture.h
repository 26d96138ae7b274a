// Test tones for the pitch detector and the scoring: sums of harmonics with
// a known fundamental (sine, band-limited sawtooth, a missing fundamental),
// a sung vowel, vibrato, and white noise, all made here so each case shows
// exactly what it holds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct ToneSpec {
    double hz = 440;
    double rate = 48000;
    size_t frames = 48000;
    double rms = 0.1;              // the level the tone is scaled to
    std::vector<double> harmonics; // amplitude of harmonic 1, 2, ...
    double vibrato_cents = 0;      // depth each way
    double vibrato_hz = 0;
    // The slow wander of a held voice: pitch (cents each way), level (share
    // each way), and breath noise (its level against the tone's).
    double drift_cents = 0, shimmer = 0, breath = 0;
    uint32_t seed = 1;
};

std::vector<float> tone_render(const ToneSpec& spec);

// Harmonic amplitudes of common tones: a sine; a sawtooth up to the rate's
// Nyquist frequency; harmonics first..last of equal strength.
std::vector<double> tone_sine();
std::vector<double> tone_sawtooth(double hz, double rate);
std::vector<double> tone_band(int first, int last);
// A sung open vowel "ah": a glottal source falling 6 dB an octave after
// radiation, through its four formants, up to 5 kHz; with the wander and
// breath of a held note.
ToneSpec tone_voice(double hz, double rate, size_t frames, uint32_t seed = 1);

std::vector<float> tone_white_noise(size_t frames, double rms, uint32_t seed);
double tone_hz_of_midi(double midi);

// The parts tone_render is made of, for renderers of other shapes: a smooth
// random wander in -1..1 (a few slow sines at random phases), and the sum
// of harmonics[n] sin((n + 1) phase).
struct ToneWander {
    double rate[3], phase[3];
};
ToneWander tone_wander(uint32_t seed);
double tone_wander_at(const ToneWander& w, double t);
double tone_harmonics_at(const std::vector<double>& harmonics, double phase);
