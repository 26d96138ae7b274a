// What drawing costs through the font storage path: one narrow and one wide
// glyph, the whole 80x30 grid of mixed text, and one lyric-window scroll,
// with the fonts in extended memory and on the far heap.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "console/console.h"
#include "console/glyphs.h"
#include "console/regions.h"
#include "platform/farheap.h"
#include "platform/headless/headless.h"
#include "platform/xmsdrv.h"
#include "storage/storage_blocks.h"
#include "support/font_fixture.h"
#include "support/test_machine.h"

namespace {

// A fresh machine with the build's fonts opened from XMS or the far heap.
void open_console(bool xms) {
    enter_scratch_folder_with_fonts("console_draw: temporary folder");
    con_close();
    headless_reset();
    farheap_set_capacity(FARHEAP_DEFAULT_CAPACITY);
    console_fresh_start();
    xmsdrv_configure(xms, XMSDRV_DEFAULT_CAPACITY_KB);
    fstore_init();
    if (con_open(1) != 0) {
        std::fprintf(stderr, "console_draw: cannot open the console on the build's fonts\n");
        std::exit(1);
    }
}

// One screen line of lyric-like text: Latin and GB2312, 80 cells exactly.
const std::string& mixed_line() {
    static const std::string line = [] {
        std::string s;
        const char* words[] = {"Cantovo ", "\xD6\xD0\xCE\xC4", " karaoke ", "\xB0\xA1\xB8\xE8"};
        int cells = 0;
        for (int i = 0; cells < 80; ++i) {
            const char* w = words[i % 4];
            int width = static_cast<int>(std::strlen(w));  // a GB2312 pair is 2 bytes, 2 cells
            if (cells + width > 80) {
                s.append(static_cast<size_t>(80 - cells), '.');
                break;
            }
            s += w;
            cells += width;
        }
        return s;
    }();
    return line;
}

void BM_NarrowGlyph(benchmark::State& state) {
    open_console(state.range(0) != 0);
    uint16_t code = 'A';
    for (auto _ : state) {
        con_put_char_at(code, 40, 15);
        code = static_cast<uint16_t>(code == 'z' ? 'A' : code + 1);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) ? "xms" : "far heap");
}

void BM_WideGlyph(benchmark::State& state) {
    open_console(state.range(0) != 0);
    uint16_t second = 0xA1;
    for (auto _ : state) {
        con_put_char_at(static_cast<uint16_t>(0xD600 | second), 40, 15);
        second = static_cast<uint16_t>(second == 0xFE ? 0xA1 : second + 1);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) ? "xms" : "far heap");
}

void BM_FullGridMixedText(benchmark::State& state) {
    open_console(state.range(0) != 0);
    const std::string& line = mixed_line();
    for (auto _ : state)
        for (int16_t row = 0; row < 30; ++row) con_put_string_at(line.c_str(), 0, row);
    state.SetLabel(state.range(0) ? "xms" : "far heap");
}

void BM_LyricWindowScroll(benchmark::State& state) {
    open_console(true);
    for (int16_t row = 15; row <= 27; ++row) con_put_string_at(mixed_line().c_str(), 0, row);
    for (auto _ : state) con_scroll_up(15, 27, 2, 77, 1);
}

}  // namespace

BENCHMARK(BM_NarrowGlyph)->Arg(1)->Arg(0);
BENCHMARK(BM_WideGlyph)->Arg(1)->Arg(0);
BENCHMARK(BM_FullGridMixedText)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LyricWindowScroll)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    con_close();
    return 0;
}
