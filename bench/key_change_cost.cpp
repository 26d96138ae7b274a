// What a key change costs as the song goes on. A new key needs passes that
// played the song in it from the start, so the worker plays the song again
// up to the listener, silent but for the last half second; the take-back
// can go back once the first of them is ready. On the headless machine with
// an output that takes back a second of queued sound, the longest demo song
// at 44000 Hz: for a key change 10, 50 and 100 s into the song, the wall
// time until the new key is taken back (the real output asks again each
// tick, up to 55 ms later still) and the CPU the whole change took (both
// passes rebuilt). A tempo change takes back as a mute does; its cost, the
// second queued rendered again included, is bench_sdl_mute_latency's.
//
//   bench_key_change_cost [module] [rate]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "player/mod_player.h"
#include "player/mod_render.h"
#include "player/mod_takeback.h"
#include "platform/audio.h"
#include "platform/headless/headless.h"
#include "support/mod_fixtures.h"
#include "support/test_machine.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Asks for the take-back until it goes back (as the output's tick would,
// here every millisecond); the wall time to it.
double until_taken_back(int64_t before) {
    auto t0 = Clock::now();
    while (headless_last_take_back() == before && ms_since(t0) < 5000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        audio_take_back();
    }
    return ms_since(t0);
}

void wait_for_followers() {
    auto t0 = Clock::now();
    while (mod_followers_ready() < 2 && ms_since(t0) < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

int main(int argc, char** argv) {
    std::string module = argc > 1 ? argv[1] : build_path("demo/auld-p.mod");
    uint16_t rate = static_cast<uint16_t>(argc > 2 ? std::atoi(argv[2]) : 44000);
    headless_reset();
    headless_set_takes_back(true);
    headless_set_audio_queue(rate);
    mod_init();
    uint16_t status = 0;
    mod_play(module.c_str(), 0, 1, rate, 7, &status);
    if (status != MOD_OK) {
        std::fprintf(stderr, "cannot play %s\n", module.c_str());
        return 1;
    }
    std::printf("%s at %u Hz mono, a second queued\n", module.c_str(), rate);
    std::printf("song at   taken back after   CPU of the change\n");
    int64_t pulled = 0;
    int key = 0;
    for (int at : {10, 50, 100}) {
        int64_t target = static_cast<int64_t>(at + 1) * rate;  // heard: a second less
        pull_frames(static_cast<int>(target - pulled), 4096);
        pulled = target;
        wait_for_followers();
        key = key == 2 ? -2 : 2;
        double cpu = cpu_ms();
        mod_set_key(key);
        double wall = until_taken_back(headless_last_take_back());
        wait_for_followers();  // the second pass too
        double key_cpu = cpu_ms() - cpu;
        std::printf("%5d s   %8.1f ms wall     %6.1f ms\n", at, wall, key_cpu);
    }
    mod_stop();
    return 0;
}
