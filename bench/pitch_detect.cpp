// What the pitch detector costs: one estimate of a 2048-sample window at
// 48 kHz (a sung vowel, noise above the level, a window too quiet to
// judge), and the stream fed 10 ms at a time, which is what scoring adds
// while a song plays: its time over 10 ms is its share of one core. Each
// analysed at 24 kHz as scoring does, beside every sample at 48 kHz and
// 16 kHz. Beside them the same normalised difference by direct sums, the
// FFT's peer. Then a sample's pitch, measured as a module loads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "score/pitch_detect.h"
#include "score/sample_pitch.h"
#include "support/tone_fixture.h"

namespace {

constexpr int RATE = 48000;

std::vector<float> voice_of(size_t frames) {
    return tone_render(tone_voice(196, RATE, frames));
}

// The argument is the decimation: 2 as scoring runs (24 kHz kept), 1 every
// sample at 48 kHz, 3 at 16 kHz.
PitchConfig config_of(benchmark::State& state) {
    PitchConfig config;
    config.decimation = int(state.range(0));
    state.SetLabel(std::to_string(RATE / config.decimation / 1000) + " kHz analysed");
    return config;
}

void BM_EstimateVoiced(benchmark::State& state) {
    std::vector<float> x = voice_of(2048);
    PitchDetector d;
    pitch_open(&d, config_of(state));
    for (auto _ : state) benchmark::DoNotOptimize(pitch_estimate(&d, x.data()));
    pitch_close(&d);
}

void BM_EstimateNoise(benchmark::State& state) {
    std::vector<float> x = tone_white_noise(2048, 0.1, 1);
    PitchDetector d;
    pitch_open(&d, config_of(state));
    for (auto _ : state) benchmark::DoNotOptimize(pitch_estimate(&d, x.data()));
    pitch_close(&d);
}

void BM_EstimateQuiet(benchmark::State& state) {
    std::vector<float> x(2048, 0.0f);
    PitchDetector d;
    pitch_open(&d, config_of(state));
    for (auto _ : state) benchmark::DoNotOptimize(pitch_estimate(&d, x.data()));
    pitch_close(&d);
}

// The record stream's 10 ms fragments, one estimate each.
void BM_FeedTenMilliseconds(benchmark::State& state) {
    std::vector<float> x = voice_of(RATE * 4);
    PitchDetector d;
    pitch_open(&d, config_of(state));
    PitchEstimate out[4];
    int64_t ends[4];
    size_t at = 0;
    for (auto _ : state) {
        if (at + 480 > x.size()) at = 0;
        benchmark::DoNotOptimize(pitch_feed(&d, x.data() + at, 480, out, ends, 4));
        at += 480;
    }
    pitch_close(&d);
}

// The normalised difference of the same window at every lag the detector
// searches, by direct sums over the window.
void BM_DirectDifferencePeer(benchmark::State& state) {
    std::vector<float> x = voice_of(2048);
    const int max_lag = int(std::ceil(RATE / 70.0)) + 1;
    std::vector<float> n(max_lag + 1);
    for (auto _ : state) {
        for (int t = 0; t <= max_lag; ++t) {
            double r = 0, m = 0;
            for (int j = 0; j + t < 2048; ++j) {
                r += x[j] * x[j + t];
                m += x[j] * x[j] + x[j + t] * x[j + t];
            }
            n[t] = float(2 * r / m);
        }
        benchmark::DoNotOptimize(n.data());
    }
}

// Samples as cantovo-kar makes them at the C-3 rate: a loop of 0.15 s,
// and a ringing sound of 1.5 s played once.
void BM_SamplePitch(benchmark::State& state) {
    const double rate = 3546894.6 / 214;
    bool looped = state.range(0) != 0;
    std::vector<float> x =
        tone_render(tone_voice(220, rate, looped ? size_t(0.8 * rate) : size_t(1.5 * rate)));
    int loop_end = looped ? int(x.size()) : 0;
    int loop_start = looped ? loop_end - int(0.15 * rate) : 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            sample_pitch_estimate(x.data(), int(x.size()), loop_start, loop_end, rate));
    state.SetLabel(looped ? "looped" : "ringing");
}

}  // namespace

BENCHMARK(BM_EstimateVoiced)->Arg(2)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EstimateNoise)->Arg(2)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EstimateQuiet)->Arg(2)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FeedTenMilliseconds)->Arg(2)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectDifferencePeer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SamplePitch)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
