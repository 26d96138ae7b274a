// What the play screen costs: the whole main screen, one song-list step by
// one entry (moved pixels and one title) beside a page step (ten titles
// redrawn), and the screen steps of start-up with a 1,000-entry catalogue.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "catalog/catalogue.h"
#include "catalog/song_list.h"
#include "console/console.h"
#include "console/glyphs.h"
#include "platform/farheap.h"
#include "platform/headless/headless.h"
#include "platform/vga.h"
#include "screen/main_screen.h"
#include "storage/storage_blocks.h"
#include "support/program_state.h"
#include "support/test_machine.h"

namespace {

std::string catalogue_text(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "song" + std::to_string(i) + ".mod Song number " + std::to_string(i) +
                " \xD6\xD0\xCE\xC4 title\r\n";
    return text;
}

// A fresh machine with the build's fonts open and a catalogue file of count
// entries in the current folder.
void fresh_machine(int count) {
    fresh_console_with_catalogue(catalogue_text(count), "screen_draw");
}

void show_list() {
    cat_load();
    scr_draw_main();
    cat_draw_list();
    cat_highlight_selected();
}

void BM_MainScreenDraw(benchmark::State& state) {
    fresh_machine(25);
    for (auto _ : state) {
        scr_draw_main();
        benchmark::DoNotOptimize(vga_frame()[0]);
    }
}

// One entry down, then one back: each iteration is one step.
void BM_ListScrollByOne(benchmark::State& state) {
    fresh_machine(100);
    show_list();
    bool down = true;
    for (auto _ : state) {
        if (down) cat_scroll_down_one();
        else cat_scroll_up_one();
        down = !down;
    }
}

// The peer: a page step redraws all ten rows.
void BM_ListPage(benchmark::State& state) {
    fresh_machine(100);
    show_list();
    bool down = true;
    for (auto _ : state) {
        if (down) cat_page_down();
        else cat_page_up();
        down = !down;
    }
}

// Start-up's screen work: read 1,000 entries, draw the screen and the list.
void BM_StartupScreen(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        fresh_machine(1000);
        state.ResumeTiming();
        show_list();
    }
}

BENCHMARK(BM_MainScreenDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListScrollByOne)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StartupScreen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
