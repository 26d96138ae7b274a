// The howl guard: the speakers reaching the microphone louder than they
// left it make the loop ring, at one frequency, ever louder until the
// limiter holds it. What is played is watched frame by frame (1024 samples,
// every 512): a ring is one spectral peak holding nearly all the sound, at a
// frequency that does not move (a loop's phase fixes it to a hundredth of a
// per cent; a held voice wanders by tenths of one), not dying away, for a
// fifth of a second. Then the level is to come down by half (6 dB), and again
// while the ring goes on, until it dies away; the caller keeps the lowered
// level. A voice, however loud and steady, moves in pitch and is left alone.
// Pure code over mono floats.
#pragma once
#include <vector>

struct kiss_fftr_state;

struct VoiceHowl {
    int rate = 48000;
    kiss_fftr_state* fft = nullptr;
    std::vector<float> window;  // the last frame's worth of what was played
    int filled = 0;
    std::vector<float> frame;   // windowed, for the transform
    std::vector<float> hann;
    std::vector<float> spectrum, previous;  // this frame's and the last one's, re and im by turns
    bool had_previous = false;
    double ring_hz = 0;      // the frequency the ring under watch started at
    int ring_frames = 0;     // how many frames it has held
    double ring_start_db = 0;
    int quiet_frames = 0;    // frames left before another step may be asked
};

void voice_howl_init(VoiceHowl* h, int rate);
void voice_howl_free(VoiceHowl* h);
// Watches what was just played; level_steps is the level now in 10% steps
// (0..20). Returns how many steps to take down now (0 almost always).
int voice_howl_feed(VoiceHowl* h, const float* played, int frames, int level_steps);
