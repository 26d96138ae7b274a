// How late a lyric line becomes current in play mode, and what an advance
// costs.
//
// The trace plays a song through the real start-up, play loop and player on
// the headless machine (virtual time: one timer tick per idle wait, the tick
// fed from the audio the player renders). At every tick it notes which line
// is current and whether a frame was presented, and prints, per line, how
// many ticks after its stamp fell due it became current, how far the lyric
// clock had passed the stamp, and whether the bar was presented before the
// next tick. The benchmarks then time lyr_advance itself, the real time a due
// line adds on top of the tick it waits for.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/tick_clock.h"
#include "console/glyphs.h"
#include "lyrics/lyric_files.h"
#include "lyrics/lyric_window.h"
#include "platform/farheap.h"
#include "platform/headless/headless.h"
#include "platform/mouse.h"
#include "platform/xmsdrv.h"
#include "storage/storage_blocks.h"
#include "support/font_fixture.h"
#include "support/mod_fixtures.h"
#include "support/test_machine.h"

namespace {

constexpr int TRACE_LINES = 40;
constexpr uint32_t LAST_TICK = 1400;
// Pixels inside the Play and Exit buttons.
constexpr int16_t PLAY_X = 460, PLAY_Y = 165;
constexpr int16_t EXIT_X = 590, EXIT_Y = 165;

void enter_work_folder() {
    static bool done = false;
    if (done) return;
    std::string pattern =
        (std::filesystem::temp_directory_path() / "cantovo-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("lyric_timing: temporary folder");
        std::exit(1);
    }
    std::filesystem::current_path(pattern);
    copy_fonts_here();
    done = true;
}

// Stamps that fall between ticks in every possible way (lyric time moves in
// steps of 5 and 6), about a second and a half apart.
std::vector<uint32_t> trace_stamps() {
    std::vector<uint32_t> stamps;
    for (int k = 0; k < TRACE_LINES; ++k) stamps.push_back(150 + 157u * k + (k * 7) % 11);
    stamps.push_back(stamps.back() + 200);  // the end marker
    return stamps;
}

struct TickNote {
    uint32_t ticks;  // tick_count as the tick arrives
    int16_t current;
    uint16_t playing;
    int presents;
};

std::vector<TickNote> notes;

void note_every_tick(uint32_t t) {
    notes.push_back({tick_count.load(), lyric_list.current, app_state.playing,
                     headless_present_count()});
    if (t < LAST_TICK) headless_at(t + 1, [t] { note_every_tick(t + 1); });
}

// Smallest tick count whose lyric time reaches the stamp.
uint32_t due_tick(uint32_t stamp) {
    uint32_t t = 0;
    while (static_cast<uint64_t>(t) * 11 / 2 < stamp) ++t;
    return t;
}

void run_trace() {
    enter_work_folder();
    const std::vector<uint32_t> stamps = trace_stamps();
    std::string lyr;
    for (size_t k = 0; k < stamps.size(); ++k) {
        lyr += std::to_string(stamps[k]) + "\r\n";
        lyr += k + 1 < stamps.size() ? "Line " + std::to_string(k) + " of the trace\r\n"
                                     : std::string("@ END-SONG @\r\n");
    }
    write_file("SONG.lyr", lyr);
    write_file("Cantovo.CFG", "7,22050");
    write_file("Cantovo.CAT", "SONG.MOD Trace song\r\n");
    if (!mod_write_file("SONG.MOD", fixture_four_tones(4))) {
        std::fprintf(stderr, "lyric_timing: cannot write the module\n");
        std::exit(1);
    }

    headless_reset();
    farheap_set_capacity(FARHEAP_DEFAULT_CAPACITY);
    headless_set_tick_limit(LAST_TICK + 100);
    // Play is clicked and let go during the click's 3-tick wait.
    headless_at(1, [] { headless_set_mouse(PLAY_X, PLAY_Y, 1); });
    headless_at(2, [] { headless_set_mouse(PLAY_X, PLAY_Y, 0); });
    headless_at(3, [] { note_every_tick(3); });
    char name[] = "cantovo";
    char* argv[] = {name, nullptr};
    int code = -1;
    bool exit_clicked = false;
    try {
        // Once the song has stopped, Exit ends the run.
        headless_at(LAST_TICK - 50, [&] {
            exit_clicked = true;
            headless_set_mouse(EXIT_X, EXIT_Y, 1);
        });
        app_main(1, argv);
    } catch (const DosExit& e) {
        code = e.code;
    } catch (const HeadlessStall&) {
        std::fprintf(stderr, "lyric_timing: the run did not end\n");
    }

    std::printf("Play-mode trace on the headless machine: %d lines and an end marker, "
                "stamps %u..%u\n",
                TRACE_LINES, stamps.front(), stamps.back());
    std::printf("%5s %7s %9s %8s %12s %14s %18s\n", "line", "stamp", "due tick", "current",
                "late ticks", "clock past", "presented before");
    std::printf("%5s %7s %9s %8s %12s %14s %18s\n", "", "", "", "at tick", "", "stamp (1/100s)",
                "next tick");
    int worst_ticks = 0;
    uint32_t worst_units = 0;
    int late_presents = 0;
    int found = 0;
    int marker_at = -1;
    int stopped_at = -1;
    for (const TickNote& n : notes)
        if (n.current == TRACE_LINES && !n.playing) {
            stopped_at = static_cast<int>(n.ticks);
            break;
        }
    for (size_t i = 1; i < notes.size(); ++i) {
        const TickNote& before = notes[i - 1];
        const TickNote& now = notes[i];
        if (now.current == before.current || now.current < 0 || now.current > TRACE_LINES)
            continue;
        int k = now.current;
        // The change happened while the loop ran on the tick count this tick
        // found (the next tick's interrupt comes after the note).
        uint32_t at = now.ticks;
        if (k == TRACE_LINES) {
            marker_at = static_cast<int>(at);
            continue;
        }
        uint32_t due = due_tick(stamps[k]);
        int late = static_cast<int>(at) - static_cast<int>(due);
        uint32_t past = static_cast<uint32_t>(static_cast<uint64_t>(at) * 11 / 2) - stamps[k];
        bool presented = now.presents > before.presents;
        worst_ticks = std::max(worst_ticks, late);
        worst_units = std::max(worst_units, past);
        if (!presented) ++late_presents;
        ++found;
        std::printf("%5d %7u %9u %8u %12d %14u %18s\n", k, stamps[k], due, at, late, past,
                    presented ? "yes" : "NO");
    }
    std::printf("lines seen becoming current: %d of %d; worst lateness %d tick(s); lyric clock "
                "at most %u units (%.0f ms) past a stamp; bars not presented before the next "
                "tick: %d\n",
                found, TRACE_LINES, worst_ticks, worst_units, worst_units * 10.0, late_presents);
    std::printf("end marker (stamp %u, due tick %u) reached at tick %d; playback stopped at "
                "tick %d, after the Stop flash; exit code %d%s\n\n",
                stamps.back(), due_tick(stamps.back()), marker_at, stopped_at, code,
                exit_clicked ? "" : " (Exit never clicked)");
}

// The console on the build's fonts in extended memory, and a list of lines.
void open_window(int lines) {
    enter_work_folder();
    con_close();
    headless_reset();
    farheap_set_capacity(FARHEAP_DEFAULT_CAPACITY);
    console_fresh_start();
    xmsdrv_configure(true, XMSDRV_DEFAULT_CAPACITY_KB);
    fstore_init();
    if (con_open(1) != 0) {
        std::fprintf(stderr, "lyric_timing: cannot open the console\n");
        std::exit(1);
    }
    mouse_reset();
    mouse_show();
    std::string rly;
    for (int i = 0; i < lines; ++i)
        rly += "\xB8\xE8\xB4\xCA line " + std::to_string(i) + " with some words to draw\n";
    write_file("SONG.rly", rly);
    lyric_list = LyricList{};
    lyr_load_raw("SONG.MOD");
    app_state = AppState{};
    app_state.playing = 1;
}

// Back to the first page without redrawing it, so only advances are timed.
void rewind_list() {
    lyric_list.current = -1;
    lyric_list.scroll_index = lyric_list.scroll_base;
}

// Advances inside a 13-line list: the bar moves, nothing scrolls.
void BM_AdvanceWithoutScroll(benchmark::State& state) {
    open_window(13);
    for (auto _ : state) {
        if (lyric_list.current + 1 >= lyric_list.line_count) {
            state.PauseTiming();
            rewind_list();
            state.ResumeTiming();
        }
        lyr_advance();
    }
}
BENCHMARK(BM_AdvanceWithoutScroll);

// Advances that scroll the window and draw the line that enters.
void BM_AdvanceWithScroll(benchmark::State& state) {
    open_window(400);
    for (auto _ : state) {
        if (lyric_list.scroll_index + 6 >= lyric_list.line_count) {
            state.PauseTiming();
            rewind_list();
            for (int i = 0; i < 7; ++i) lyr_advance();
            state.ResumeTiming();
        }
        lyr_advance();
    }
}
BENCHMARK(BM_AdvanceWithScroll);

void BM_FirstPage(benchmark::State& state) {
    open_window(13);
    for (auto _ : state) lyr_show_first_page();
}
BENCHMARK(BM_FirstPage);

}  // namespace

int main(int argc, char** argv) {
    run_trace();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
