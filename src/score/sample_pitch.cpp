// A sample's pitch: what a held note of it sounds (its loop, unrolled),
// windows spread over that, and the pitch the loud ones agree on. The detector measures periods in frames; the rate
// the caller plays the sample at turns them into hertz.
#include "score/sample_pitch.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "score/pitch_detect.h"

namespace {

constexpr int WINDOW = 2048;      // frames: 124 ms at the C-3 rate of a MOD
constexpr int SHORTEST = 256;     // an unlooped sample shorter than this has no pitch to find
constexpr int LONGEST = 1 << 16;  // frames of a long sample looked at
constexpr int MOST_WINDOWS = 24;  // enough to outvote an attack, cheap at load
constexpr int LOOP_WINDOWS = 3;   // a loop unrolled to this many windows at least
// Periods of 4 frames (a quarter of the rate) up to half the window.
constexpr int SHORTEST_PERIOD = 4;
// Windows quieter than this share of the sample's peak are its tail, not judged.
constexpr float QUIET_SHARE = 0.02f;
constexpr float AGREE_SEMITONES = 0.5f;
constexpr float OCTAVE = 12.0f;
// The detector's rate: any will do, since only periods in frames matter.
constexpr int NOMINAL_RATE = 48000;

// What a held note sounds: the loop, round and round until there is enough
// to judge (a short loop fills a window with its repeats), since that is
// what the singer hears and sings against; or the whole of an unlooped
// sample, once through.
std::vector<float> held_frames(const float* data, int frames, int loop_start, int loop_end) {
    std::vector<float> out;
    if (loop_end <= loop_start) {
        out.assign(data, data + std::min(frames, LONGEST));
        return out;
    }
    int length = loop_end - loop_start;
    int wanted = std::min(LONGEST, std::max(length, LOOP_WINDOWS * WINDOW));
    while (int(out.size()) < wanted) {
        int n = std::min(length, wanted - int(out.size()));
        out.insert(out.end(), data + loop_start, data + loop_start + n);
    }
    return out;
}

float median_of(std::vector<float> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

}  // namespace

SamplePitch sample_pitch_estimate(const float* data, int frames, int loop_start, int loop_end,
                                  double rate) {
    SamplePitch result;
    if (!data || frames <= 0 || !(rate > 0)) return result;
    loop_start = std::clamp(loop_start, 0, frames);
    loop_end = std::clamp(loop_end, 0, frames);
    if (loop_end - loop_start < 2) loop_end = loop_start;  // too short to be a loop
    std::vector<float> x = held_frames(data, frames, loop_start, loop_end);

    int window = WINDOW;
    while (window > int(x.size())) window /= 2;
    if (window < SHORTEST) return result;
    float peak = 0;
    for (float v : x) peak = std::max(peak, std::fabs(v));
    PitchConfig config;
    config.rate = NOMINAL_RATE;
    config.window = window;
    config.min_hz = float(NOMINAL_RATE) / (window / 2) * 1.001f;
    config.max_hz = float(NOMINAL_RATE) / SHORTEST_PERIOD;
    config.min_rms = std::max(1e-6f, QUIET_SHARE * peak);
    // A sample is analysed at its own rate, every frame.
    config.decimation = 1;
    config.min_clarity = PITCH_MIN_CLARITY_FULL_BAND;
    PitchDetector d;
    if (!pitch_open(&d, config)) return result;

    // Windows evenly over the sample, half a window apart where it is short.
    int room = int(x.size()) - window;
    int count = std::min(MOST_WINDOWS, room / (window / 2) + 1);
    std::vector<float> midi, clarity;
    int loud = 0;
    for (int i = 0; i < count; ++i) {
        int at = count > 1 ? int(int64_t(room) * i / (count - 1)) : 0;
        PitchEstimate e = pitch_estimate(&d, x.data() + at);
        if (e.rms < config.min_rms) continue;
        ++loud;
        if (e.voiced) midi.push_back(e.midi), clarity.push_back(e.clarity);
    }
    pitch_close(&d);
    if (midi.empty()) return result;

    // Each estimate moved to the octave of the median, which most hold.
    float centre = median_of(midi);
    std::vector<float> agreeing, clear;
    for (size_t i = 0; i < midi.size(); ++i) {
        float moved = midi[i] + OCTAVE * std::round((centre - midi[i]) / OCTAVE);
        if (std::fabs(moved - centre) <= AGREE_SEMITONES)
            agreeing.push_back(moved), clear.push_back(clarity[i]);
    }
    result.clarity = median_of(clear);
    if (agreeing.size() < SAMPLE_MIN_SHARE * loud) return result;
    // The nominal rate's hertz to periods in frames, to hertz at the caller's rate.
    float nominal_hz = 440.0f * std::exp2((median_of(agreeing) - 69.0f) / 12.0f);
    result.hz = float(nominal_hz * rate / NOMINAL_RATE);
    result.pitched = true;
    return result;
}
