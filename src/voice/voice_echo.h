// The echo on the voice heard through the speakers: off, a room (a short
// reverb) or a hall (echo repeats and a longer tail), with the microphone's
// level applied. A few early reflections from a tapped delay, then a
// feedback delay network of four damped lines whose gains give the preset's
// decay time; the hall's repeats come from one long delay fed back. Pure
// code over mono floats: no sound I/O, nothing allocated while processing.
#pragma once
#include <cstdint>
#include <vector>

enum VoiceEchoPreset { VOICE_ECHO_OFF, VOICE_ECHO_ROOM, VOICE_ECHO_HALL };
// The preset the feature starts with.
constexpr VoiceEchoPreset VOICE_ECHO_DEFAULT = VOICE_ECHO_ROOM;

constexpr int VOICE_ECHO_LINES = 4;
constexpr int VOICE_ECHO_TAPS = 4;

struct VoiceEchoLine {
    std::vector<float> buffer;
    int at = 0;
    float gain = 0;    // per pass, from the decay time
    float damped = 0;  // the line's one-pole low-pass
};

struct VoiceEcho {
    int rate = 48000;
    VoiceEchoPreset preset = VOICE_ECHO_OFF;
    float level = 1;  // the level the last block ended on (ramped from there)
    std::vector<float> early;  // the voice's last 60 ms, for the reflections
    int early_at = 0;
    int tap[VOICE_ECHO_TAPS] = {};
    float tap_gain[VOICE_ECHO_TAPS] = {};
    VoiceEchoLine line[VOICE_ECHO_LINES];
    float damping = 0;  // the low-pass's pole: the tail darkens as it decays
    float wet = 0;      // the network's share in what is heard
    VoiceEchoLine repeat;  // the hall's echo repeats (gain 0: none)
};

// Ready at the rate (buffers sized once), preset off, level 1.
void voice_echo_init(VoiceEcho* e, int rate);
// Another preset; the tail of the last one is dropped.
void voice_echo_set(VoiceEcho* e, VoiceEchoPreset preset);
// E's order: off, room, hall, off.
VoiceEchoPreset voice_echo_next(VoiceEchoPreset preset);
// out = level x (in + its echo), the level ramped across the block from the
// last one's; in and out may be the same buffer.
void voice_echo_process(VoiceEcho* e, const float* in, float* out, int frames, float level);
// The decay time the preset's tail is made for (seconds to -60 dB; 0 off).
double voice_echo_decay_seconds(VoiceEchoPreset preset);
