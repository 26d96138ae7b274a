// What showing a frame costs on the real back-end: the conversion of the
// 640x480 index frame to 32-bit pixels, beside a plain copy of as many
// bytes (the floor any conversion stands on); the same scaled 2x as the
// window surface takes it; a present of a whole changed frame and of one
// changed lyric line (converted and sent through the window surface) in a
// real window; and the idle loop's check when nothing changed.
//
// The window needs a display: run under Xvfb (or any X server), e.g.
//   xvfb-run -s '-screen 0 1600x1200x24' build/bench/bench_sdl_present
// Without one the window benchmarks report an error and the others run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/sdl/sdl_machine.h"
#include "platform/vga.h"

namespace {

void fill_test_frame() {
    uint8_t* frame = vga_frame();
    for (int y = 0; y < VGA_HEIGHT; ++y)
        for (int x = 0; x < VGA_WIDTH; ++x)
            frame[y * VGA_WIDTH + x] = static_cast<uint8_t>((x / 8 + y / 16) % 16);
}

void BM_ConvertFrame(benchmark::State& state) {
    fill_test_frame();
    std::vector<uint32_t> pixels(VGA_WIDTH * VGA_HEIGHT);
    for (auto _ : state) {
        sdl_convert_frame(pixels.data(), VGA_WIDTH);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * VGA_WIDTH * VGA_HEIGHT * 4);
    state.SetLabel("640x480 indices to ARGB");
}
BENCHMARK(BM_ConvertFrame);

void BM_CopyFrameFloor(benchmark::State& state) {
    std::vector<uint32_t> from(VGA_WIDTH * VGA_HEIGHT, 0x00AA00AAu), to(VGA_WIDTH * VGA_HEIGHT);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * VGA_WIDTH * VGA_HEIGHT * 4);
    state.SetLabel("peer: memcpy of the same 1.2 MB");
}
BENCHMARK(BM_CopyFrameFloor);

void BM_ScaleFrameTwice(benchmark::State& state) {
    fill_test_frame();
    FrameScaler scaler;
    sdl_scaler_setup(&scaler, sdl_frame_rect(2 * VGA_WIDTH, 2 * VGA_HEIGHT));
    uint32_t colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = 0xFF000000u | VGA_PALETTE[i];
    std::vector<uint32_t> pixels(4 * VGA_WIDTH * VGA_HEIGHT);
    ScreenRect all = sdl_scaled_rect(scaler, 0, 0, VGA_WIDTH, VGA_HEIGHT);
    for (auto _ : state) {
        sdl_scale_pixels(scaler, vga_frame(), colours, 4, reinterpret_cast<uint8_t*>(pixels.data()),
                         2 * VGA_WIDTH * 4, all);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel("640x480 indices to 1280x960 pixels");
}
BENCHMARK(BM_ScaleFrameTwice);

bool open_screen(benchmark::State& state) {
    if (sdl_window_open() || vga_set_mode(VGA_MODE_GRAPHICS) == 0) return true;
    state.SkipWithError("no display for the window (run under Xvfb)");
    return false;
}

void BM_PresentChangedFrame(benchmark::State& state) {
    if (!open_screen(state)) return;
    fill_test_frame();
    uint8_t* frame = vga_frame();
    uint8_t n = 0;
    for (auto _ : state) {
        frame[(n * 8) % (VGA_WIDTH * VGA_HEIGHT)] = n & 15;
        ++n;
        vga_mark_changed();
        sdl_present_now();
    }
    int w = 0, h = 0;
    sdl_window_size(&w, &h);
    state.SetLabel("window " + std::to_string(w) + "x" + std::to_string(h));
}
BENCHMARK(BM_PresentChangedFrame)->Unit(benchmark::kMicrosecond);

void BM_PresentOneLyricLine(benchmark::State& state) {
    if (!open_screen(state)) return;
    fill_test_frame();
    sdl_present_now();
    uint8_t* frame = vga_frame();
    uint8_t n = 0;
    for (auto _ : state) {
        // A lyric line's row of cells (row 20, columns 1..78), as an advance redraws it.
        frame[20 * 16 * VGA_WIDTH + 8 + (n % 600)] = n & 15;
        ++n;
        vga_mark_rect(8, 20 * 16, 78 * 8, 16);
        sdl_present_now();
    }
    state.SetLabel("624x16 screen pixels changed");
}
BENCHMARK(BM_PresentOneLyricLine)->Unit(benchmark::kMicrosecond);

void BM_IdleCheckUnchanged(benchmark::State& state) {
    if (!open_screen(state)) return;
    sdl_present_now();
    for (auto _ : state) benchmark::DoNotOptimize(sdl_present_if_due());
    state.SetLabel("nothing changed: no conversion, no present");
}
BENCHMARK(BM_IdleCheckUnchanged);

}  // namespace

BENCHMARK_MAIN();
