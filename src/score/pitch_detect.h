// The pitch of a voice, window by window: McLeod's normalised square
// difference (the autocorrelation through an FFT), its first clear peak, a
// parabola through it for the lag between whole samples. The voice is
// low-passed and kept at every decimation-th sample first: its pitch and the
// harmonics that matter lie far below half of 48 kHz, and the transform of a
// window half as long costs half as much. Pure code over samples: no audio I/O.
#pragma once
#include <cstdint>
#include <vector>

// Voiced when the window is this periodic (the peak of the normalised
// difference: 1 for a pure tone, about 0.15 for white noise, 0.87 and more
// for a breathy voice with noise 6 dB under it, up to 0.77 when the noise is
// as loud; the bar halfway): a clear voice, as the lane draws it. The score
// grades every window instead (candidate_midi and voicing below): the period
// found is still the right one with noise 3 dB over the voice. At 24 kHz: the
// low-pass before it takes white noise's top half away, so noise over the
// whole band leaves a window clearer than it did at 48 kHz (0.75..0.85 and
// about 0.5 there, with 0.70 the bar) ...
constexpr float PITCH_MIN_CLARITY = 0.82f;
// ... and at least this loud (-46 dB of full scale): a room's hiss and the
// hum of a microphone left open stay below it.
constexpr float PITCH_MIN_RMS = 0.005f;
// The bar for a window analysed at every sample of 48 kHz, noise and all.
constexpr float PITCH_MIN_CLARITY_FULL_BAND = 0.70f;
// The first peak at least this share of the highest is the period: the
// peaks at two and three periods are as high as the first, and a missing
// fundamental's harmonics leave lower peaks in between. A low sung vowel's
// first formant leaves one near 0.75, so 0.8..0.98 all work: the middle.
constexpr float PITCH_PEAK_SHARE = 0.90f;

struct PitchConfig {
    int rate = 48000;        // samples per second of the input
    int window = 2048;       // samples per analysis window
    int hop = 480;           // a new estimate every hop samples (10 ms at 48 kHz)
    float min_hz = 70.0f;    // search range: a little below E2 ...
    float max_hz = 1100.0f;  // ... and above C6
    float min_clarity = PITCH_MIN_CLARITY;
    float min_rms = PITCH_MIN_RMS;
    float peak_share = PITCH_PEAK_SHARE;
    // The window is analysed at rate / decimation, after a low-pass below
    // the lower rate's half; 1 analyses every sample as it comes. The hop
    // must be a whole number of the kept samples.
    int decimation = 2;
};

struct PitchEstimate {
    bool voiced = false;   // clarity at least the configuration's bar
    float hz = 0.0f;       // 0 when unvoiced
    float midi = 0.0f;     // 69 + 12*log2(hz/440); 0 when unvoiced
    float clarity = 0.0f;  // 0..1: how periodic the window is
    float rms = 0.0f;      // level of the window, full scale 1.0
    // The period's pitch whatever the clarity, for a grade rather than the
    // bar (0 when no period was found: a window too quiet, or nothing
    // periodic at all), and how sure the window is voice (voicing_of).
    float candidate_hz = 0.0f;
    float candidate_midi = 0.0f;
    float voicing = 0.0f;
};

struct PitchFft;  // the FFT plans and spectrum (pitch_detect.cpp)

struct PitchDetector {
    PitchConfig config;
    // What is analysed: at this rate (config.rate / config.decimation), this
    // many kept samples a window, each filtered from input samples inside
    // the window alone, so a window streamed and the same handed over whole
    // give the same estimate.
    int rate = 0;
    int length = 0;
    int min_lag = 0, max_lag = 0;  // the periods searched, in kept samples
    PitchFft* fft = nullptr;
    std::vector<float> taps;   // the low-pass, oldest sample's tap first
    std::vector<float> frame;  // the window, zero-padded to the FFT's length
    std::vector<float> nsdf;   // the normalised difference, lags 0..max_lag + 1
    // Streaming: the last taps' worth of input twice over (so the latest
    // always lie in a row from line_at), and the last window of kept samples as a ring.
    std::vector<float> line;
    int line_at = 0;
    std::vector<float> ring;
    int ring_at = 0;
    int64_t fed = 0;  // input samples fed since open
};

// False when the configuration cannot work (a range outside the window,
// a non-positive rate or hop, a hop not whole in kept samples) or the FFT
// cannot be planned.
bool pitch_open(PitchDetector* d, const PitchConfig& config);
void pitch_close(PitchDetector* d);
// One window of config.window mono samples in -1..1.
PitchEstimate pitch_estimate(PitchDetector* d, const float* window);
// Streaming: appends count samples; for every hop completed with a full window behind it,
// writes one estimate to out (at most max_out) with the index (in samples fed since open)
// one past the window's last sample in end_sample. Returns how many it wrote.
//
// Estimates end at whole multiples of the hop. When more hops complete than
// max_out holds, the latest max_out are written and the earlier ones are not
// computed.
int pitch_feed(PitchDetector* d, const float* samples, int count, PitchEstimate* out,
               int64_t* end_sample, int max_out);

// 69 + 12*log2(hz/440).
float pitch_midi_of(float hz);
