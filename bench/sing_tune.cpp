// What a scored song costs as it starts: the scan of its tune channel (the
// module stepped silently from its start in a context of its own) and the
// pitch of each sample the tune plays, on the main line before the first
// lyric line. Each demo song at 44000 Hz, the longest last; Google
// Benchmark's timing of the whole build of the tune.
//
//   bench_sing_tune [--benchmark_repetitions=3]
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "sing/sing_tune.h"
#include "player/mod_player.h"
#include "platform/headless/headless.h"
#include "support/test_machine.h"

namespace {

void build_tune(benchmark::State& state, const std::string& song) {
    headless_reset();
    mod_init();
    uint16_t status = MOD_OK;
    std::string path = build_path("demo/" + song);
    mod_play(path.c_str(), 0, 1, 44000, 7, &status);
    if (status != MOD_OK) {
        state.SkipWithError(("cannot play " + path).c_str());
        return;
    }
    SingTune tune;
    for (auto _ : state) {
        sing_tune_build(3, 0, {}, 30 * 60.0, &tune);
        benchmark::DoNotOptimize(tune.notes.data());
    }
    state.counters["notes"] = static_cast<double>(tune.notes.size());
    state.counters["song_s"] = tune.scanned.empty() ? 0.0 : tune.scanned.back().end;
    mod_stop();
}

}  // namespace

BENCHMARK_CAPTURE(build_tune, tigers, std::string("tigers.mod"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(build_tune, twinkle_p, std::string("twinkle-p.mod"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(build_tune, auld_p, std::string("auld-p.mod"))->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
