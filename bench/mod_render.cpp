// Render cost of the MOD player: one second of audio through the binding
// (tick by tick, levels, run-off watch, timer feed) pulled in device-sized
// pieces, against libxmp rendering the same module into the same format
// with xmp_play_buffer, its own quickest path.
//
//   bench_mod_render [module] [--benchmark_...]
// The module defaults to the build's first demo song. Every figure is CPU
// time per second of audio; "realtime" is seconds of audio per CPU second.
#include <benchmark/benchmark.h>
#include <xmp.h>

#include <cstdio>
#include <string>
#include <vector>

#include "player/mod_player.h"
#include "app/tick_clock.h"
#include "platform/headless/headless.h"

namespace {

// The highest rate the player takes (44100 would be clamped to it).
constexpr int RATE = 44000;
constexpr int PIECE = 1024;  // frames per device request, as the SDL device asks
constexpr int16_t MONO_DEVICE = 7;
constexpr int16_t STEREO_DEVICE = 4;

std::string module_path = std::string(CANTOVO_BUILD_DIR) + "/demo/tigers.mod";

void binding(benchmark::State& state) {
    int16_t device = state.range(0) == 2 ? STEREO_DEVICE : MONO_DEVICE;
    headless_reset();
    mod_init();
    tick_install();
    uint16_t status = 0xFFFF;
    // end_mode 1 loops, so every second measured is music, not the silence
    // after the run-off.
    mod_play(module_path.c_str(), 1, 1, RATE, device, &status);
    if (status != MOD_OK) {
        state.SkipWithError(("cannot play " + module_path).c_str());
        return;
    }
    for (auto _ : state) {
        for (int done = 0; done < RATE; done += PIECE) {
            std::vector<int16_t> audio = headless_pull_audio(PIECE);
            benchmark::DoNotOptimize(audio.data());
        }
    }
    mod_stop();
    tick_remove();
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void libxmp_direct(benchmark::State& state) {
    int channels = static_cast<int>(state.range(0));
    xmp_context ctx = xmp_create_context();
    if (xmp_load_module(ctx, module_path.data()) != 0) {
        state.SkipWithError(("cannot load " + module_path).c_str());
        xmp_free_context(ctx);
        return;
    }
    xmp_start_player(ctx, RATE, channels == 1 ? XMP_FORMAT_MONO : 0);
    xmp_set_player(ctx, XMP_PLAYER_MODE, XMP_MODE_PROTRACKER);
    std::vector<int16_t> buffer(static_cast<size_t>(PIECE) * channels);
    for (auto _ : state) {
        for (int done = 0; done < RATE; done += PIECE) {
            xmp_play_buffer(ctx, buffer.data(), static_cast<int>(buffer.size() * sizeof(int16_t)), 0);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

BENCHMARK(binding)->Name("binding_one_second")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(libxmp_direct)->Name("libxmp_play_buffer_one_second")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && argv[1][0] != '-') {
        module_path = argv[1];
        argv[1] = argv[0];  // the benchmark library wants the program name first
        --argc;
        ++argv;
    }
    std::printf("module %s, %d Hz, argument = output channels\n", module_path.c_str(), RATE);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
