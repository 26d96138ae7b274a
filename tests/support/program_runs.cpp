/*
 * Schedules a user's input as callbacks on the headless machine's ticks, then runs app_main in the
 * same process. Both runs first reset the program's state, which lives in globals that the
 * callbacks read to follow the song. Play mode notes when lines become current, and record mode
 * presses the space bar as its ticks come due.
 */
#include "support/program_runs.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/app.h"
#include "app/tick_clock.h"
#include "lyrics/lyric_files.h"
#include "platform/headless/headless.h"
#include "platform/kbd.h"
#include "support/program_state.h"
#include "support/test_machine.h"

std::vector<uint32_t> play_selected_song(size_t lines, uint32_t play_at, uint32_t exit_at,
                                         const std::function<void(int16_t)>& on_current,
                                         const std::vector<uint16_t>& keys) {
    reset_program_state();
    std::vector<uint32_t> seen(lines, UINT32_MAX);
    headless_set_tick_limit(exit_at + 600);
    // With play_at 0 there is no earlier tick, so the keys share tick 0 with the click.
    headless_at(play_at > 0 ? play_at - 1 : 0, [keys] {
        for (uint16_t k : keys) headless_queue_key(k);
    });
    headless_at(play_at, [] { headless_set_mouse(460, 160, 1); });  // Play
    headless_at(play_at + 1, [] { headless_set_mouse(460, 160, 0); });
    for (uint32_t t = play_at + 2; t < exit_at; ++t) {
        // References are enough here, because app_main runs before this function returns.
        headless_at(t, [&seen, &on_current] {
            if (!app_state.playing) return;
            int16_t current = lyric_list.current;
            if (current < 0 || current >= static_cast<int16_t>(seen.size())) return;
            // A line that becomes current again keeps its first tick.
            if (seen[current] != UINT32_MAX) return;
            seen[current] = tick_count.load();
            if (on_current) on_current(current);
        });
    }
    headless_at(exit_at, [] { headless_set_mouse(592, 160, 1); });  // Exit
    char program[] = "cantovo";
    char* argv[] = {program, nullptr};
    EXPECT_EQ(exit_code_of([&] { app_main(1, argv); }), 0) << headless_stdout();
    return seen;
}

int record_song(const std::string& module_name, const std::vector<uint32_t>& press_ticks,
                const std::vector<uint16_t>& keys) {
    reset_program_state();
    // Each tick gets its own callback, so the flag and the counter are shared through pointers;
    // plain copies would each start afresh.
    auto typed = std::make_shared<bool>(keys.empty());
    // The recording's clock starts at the module's start, some ticks into
    // the run: each tick looks whether the next press is due on it.
    auto next = std::make_shared<size_t>(0);
    uint32_t last = press_ticks.empty() ? 0 : press_ticks.back();
    headless_set_tick_limit(last + 2000);
    // These are ticks of the run, while presses are counted from the module's start; the extra
    // 1000 cover that delay.
    for (uint32_t t = 1; t < last + 1000; ++t) {
        headless_at(t, [next, typed, &press_ticks, &keys] {
            if (!app_state.playing) return;
            if (!*typed) {
                for (uint16_t k : keys) headless_queue_key(k);
                *typed = true;
            }
            if (*next >= press_ticks.size()) return;
            if (tick_count.load() < press_ticks[*next]) return;
            // One press a callback: two presses due at tick 50 go out on successive ticks.
            headless_queue_key(KEY_SPACE);
            ++*next;
        });
    }
    // argv wants writable characters, so the name is copied.
    std::string name = module_name;
    char program[] = "cantovo";
    char record[] = "-r";
    char* argv[] = {program, record, name.data(), nullptr};
    return exit_code_of([&] { app_main(3, argv); });
}
