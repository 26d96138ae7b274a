// The pitch of a module's sample from its own data, measured once when the
// module loads: a note's reference pitch is the sample's pitch moved by the
// note. Pure code over the sample's frames.
#pragma once

// A sample is pitched when at least this share of its loud windows agree on
// one pitch (within half a semitone of their median) ...
constexpr float SAMPLE_MIN_SHARE = 0.6f;
// ... each at least this periodic: a played instrument is steadier than a voice.
constexpr float SAMPLE_MIN_CLARITY = 0.0f;

struct SamplePitch {
    bool pitched = false;  // false: no clear pitch (drums, noise): its notes go unscored
    float hz = 0.0f;       // the fundamental when the sample is played at `rate`
    float clarity = 0.0f;
};

// data: the sample's frames as mono floats in -1..1; loop_start/loop_end in frames
// (loop_end <= loop_start: no loop, the sample plays once). rate: the rate the caller
// plays it at (for a MOD note, the note's playback rate), so hz scales with it.
SamplePitch sample_pitch_estimate(const float* data, int frames, int loop_start,
                                  int loop_end, double rate);
