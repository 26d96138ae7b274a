// What the rules cost: a song's voice samples through the tally, as the
// play loop adds them (per sample) and as the song's end replays the whole
// voice into a fresh tally (a five-minute song: 750 notes of 0.4 s, 30,000
// samples of 10 ms, with a little vibrato).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "score/score_rules.h"

namespace {

constexpr int NOTES = 750;
constexpr double NOTE_S = 0.4;
constexpr int SAMPLES = 30000;
constexpr double STEP_S = 0.01;

std::vector<RefNote> notes_of_song() {
    std::vector<RefNote> notes;
    for (int i = 0; i < NOTES; ++i) notes.push_back({i * NOTE_S, (i + 1) * NOTE_S, float(60 + i % 7), i / 8});
    return notes;
}

VoiceSample sample_at(int i) {
    double t = i * STEP_S;
    int note = int(t / NOTE_S);
    return VoiceSample{t, true, float(60 + note % 7 + 0.2 * std::sin(t * 2 * M_PI * 5.5)), 0.9f};
}

void BM_ReplayFiveMinuteSong(benchmark::State& state) {
    std::vector<RefNote> notes = notes_of_song();
    for (auto _ : state) {
        ScoreTally tally;
        score_begin(&tally, notes.data(), NOTES, NOTES / 8 + 1, SCORE_LEVELS[SCORE_LEVEL_NORMAL]);
        for (int i = 0; i < SAMPLES; ++i) score_add(&tally, sample_at(i));
        benchmark::DoNotOptimize(score_result(&tally));
    }
}

void BM_AddOneSample(benchmark::State& state) {
    std::vector<RefNote> notes = notes_of_song();
    ScoreTally tally;
    score_begin(&tally, notes.data(), NOTES, NOTES / 8 + 1, SCORE_LEVELS[SCORE_LEVEL_NORMAL]);
    int i = 0;
    for (auto _ : state) {
        if (i == SAMPLES) {
            state.PauseTiming();
            score_begin(&tally, notes.data(), NOTES, NOTES / 8 + 1, SCORE_LEVELS[SCORE_LEVEL_NORMAL]);
            i = 0;
            state.ResumeTiming();
        }
        score_add(&tally, sample_at(i++));
    }
}

}  // namespace

BENCHMARK(BM_ReplayFiveMinuteSong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddOneSample);
BENCHMARK_MAIN();
