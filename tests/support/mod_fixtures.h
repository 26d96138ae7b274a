// Module fixtures for the player tests, and measures of pulled audio.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mod_writer.h"

// Amiga periods that give four tones no harmonic of another comes near,
// one per module channel 1..4 (index 0..3).
constexpr uint16_t FIXTURE_PERIODS[4] = {856, 570, 381, 240};

// One cycle of a full-scale square wave, looped: a sample that is never
// silent while its note plays.
ModSample fixture_square_sample();

// Frequency heard for a period with the fixtures' one-cycle sine sample.
double fixture_tone_hz(uint16_t period);

// A song of orders x one pattern each, speed 1 (one tick a row, so a pattern
// lasts 64 ticks), where module channel c holds a looping sine at
// FIXTURE_PERIODS[c] started on the first row of the first order. Only the
// channels in channel_mask (bit c for channel c) get their note.
ModSong fixture_four_tones(int orders = 1, unsigned channel_mask = 0xF);

// Frames of one tick at a rate for 125 BPM, as libxmp counts them.
int fixture_frames_per_tick(int rate, int bpm = 125);

// Mono view of interleaved audio (mean of the channels).
std::vector<double> audio_mono(const std::vector<int16_t>& samples, int channels);
// Amplitude of the component at hz (Goertzel over the whole window).
double tone_amplitude(const std::vector<double>& mono, int rate, double hz);
double audio_rms(const std::vector<double>& mono);
bool audio_silent(const std::vector<int16_t>& samples);
// Pulls frames of audio in pieces of the given size, as a device would.
std::vector<int16_t> pull_frames(int frames, int piece = 512);
