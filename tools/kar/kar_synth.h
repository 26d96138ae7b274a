// Instruments sampled from the SoundFont: one sound (a note, a chord, or a
// set of drums struck together) rendered offline and made an 8-bit MOD
// sample, looped where the instrument sustains.
#pragma once
#include <string>
#include <vector>

#include "kar_music.h"
#include "mod_writer.h"

// The rate every sound is rendered at: a sample played at C-3 (period 214)
// sounds at its own pitch through libxmp, which clocks periods as a PAL
// Amiga does (3546895 Hz), not at the 8363 Hz for C-2 some trackers assume.
constexpr double KAR_SAMPLE_RATE = 3546894.6 / 214;
// The module note (0 is C-1) a sample sounds its rendered keys on.
constexpr int KAR_RENDER_NOTE = 24;

struct KarSound {
    bool drums = false;     // the drum kit (bank 128) instead of a program
    int program = 0;        // General MIDI program 0..127
    std::vector<int> keys;  // MIDI keys struck together
    // A chord of several instruments: each key's own program (empty: every
    // key plays program).
    std::vector<int> programs = {};
};

struct KarSample {
    ModSample sample;
    double peak = 0;  // the rendering's peak before it was scaled to 8 bits
};

// Renders the sound at full velocity and volume, at most max_frames long.
// Sustained instruments get a loop; the others ring out to silence (at most
// a second and a half).
KarSample kar_synth_render(KarSynth* synth, const KarSound& sound, size_t max_frames);

// How much sound the sound makes, struck at full velocity and volume and
// held for seconds: the sum of its squared samples (full scale 1) at the
// render rate. Each sound is rendered once a run; a note held longer than
// the rendering keeps its last loudness.
double kar_synth_energy(KarSynth* synth, const KarSound& sound, double seconds);
