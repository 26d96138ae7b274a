// The system timer: a thread that raises interrupt 8 at the PIT rate on
// absolute deadlines, so the rate holds over hours. While the audio stream
// is open the player has the timer and feeds the ticks from the sound heard,
// so the thread raises no interrupt then, as the reprogrammed PIT would; it
// only gives the player's clock its call, so ticks keep coming between two
// renders of a long sound buffer. Those calls are timed on the sound, not
// on the thread's own phase: each lands when the position heard reaches the
// next tick, so a tick is fed the moment it is heard.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/audio.h"
#include "platform/pit.h"
#include "platform/sdl/sdl_machine.h"

namespace {

using Clock = std::chrono::steady_clock;

// Ticks missed by more than this (a suspended machine) are dropped, as the
// BIOS would lose them, instead of arriving in a burst.
constexpr int64_t MAX_LAG_TICKS = 4;

struct TimerState {
    std::mutex mutex;
    std::condition_variable cv;
    std::thread thread;
    bool running = false;
    bool stop = false;
    // Asleep until someone needs ticks again (set under the mutex).
    std::atomic<bool> dormant{false};
};
TimerState timer;

// Deadlines are computed from the tick number (a tick lasts PIT_DIVISOR /
// PIT_CLOCK s), so that no rounding accumulates.
Clock::duration tick_offset(int64_t n) {
    // Whole seconds and the rest apart, so the product cannot overflow.
    int64_t counts = n * PIT_DIVISOR;
    int64_t ns =
        counts / PIT_CLOCK * 1'000'000'000LL + counts % PIT_CLOCK * 1'000'000'000LL / PIT_CLOCK;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns));
}

// Whole ticks from start to now.
int64_t ticks_between(Clock::time_point start, Clock::time_point now) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count();
    if (ns <= 0) return 0;
    return static_cast<int64_t>(static_cast<unsigned __int128>(ns) * PIT_CLOCK /
                                (static_cast<unsigned __int128>(PIT_DIVISOR) * 1'000'000'000u));
}

// No sound plays and the main line waits for input alone: a tick would
// change nothing anyone looks at before the next input arrives.
bool nobody_needs_ticks() {
    return !audio_is_open() && sdl_wake_wanted() == UINT64_MAX;
}

void timer_thread() {
    Clock::time_point start = Clock::now();
    int64_t n = 1;
    std::unique_lock<std::mutex> lock(timer.mutex);
    while (!timer.stop) {
        if (nobody_needs_ticks()) {
            // Sleep until someone does; the ticks meanwhile are skipped, as
            // a machine asleep would skip them, and the old schedule (its
            // phase) goes on from the next one.
            timer.dormant.store(true);
            timer.cv.wait(lock, [] { return timer.stop || !nobody_needs_ticks(); });
            timer.dormant.store(false);
            n = ticks_between(start, Clock::now()) + 1;
            continue;
        }
        if (audio_is_open()) {
            // Asked without the timer's lock: the stream's locks come first.
            lock.unlock();
            auto wait = std::chrono::nanoseconds(sdl_audio_ns_to_next_tick());
            lock.lock();
            if (timer.cv.wait_for(lock, wait, [] { return timer.stop; })) break;
            lock.unlock();
            sdl_audio_clock_tick();
            lock.lock();
            // The PIT's own schedule resumes from its next tick after the stream.
            n = ticks_between(start, Clock::now()) + 1;
            continue;
        }
        Clock::time_point deadline = start + tick_offset(n);
        if (timer.cv.wait_until(lock, deadline, [] { return timer.stop; })) break;
        ++n;
        Clock::time_point now = Clock::now();
        if (now - deadline > tick_offset(MAX_LAG_TICKS)) {
            start = now;
            n = 1;
        }
        lock.unlock();
        pit_chain(pit_get_vector());
        lock.lock();
    }
}

}  // namespace

void sdl_timer_start() {
    std::lock_guard<std::mutex> lock(timer.mutex);
    if (timer.running) return;
    sdl_register_shutdown();
    timer.stop = false;
    timer.thread = std::thread(&timer_thread);
    timer.running = true;
}

void sdl_timer_nudge() {
    if (!timer.dormant.load()) return;
    std::lock_guard<std::mutex> lock(timer.mutex);
    timer.cv.notify_all();
}

void sdl_timer_stop() {
    {
        std::lock_guard<std::mutex> lock(timer.mutex);
        if (!timer.running) return;
        timer.stop = true;
        timer.cv.notify_all();
    }
    timer.thread.join();
    std::lock_guard<std::mutex> lock(timer.mutex);
    timer.running = false;
}
