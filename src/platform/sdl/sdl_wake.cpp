// Waking the main line from the timer and audio threads. With the window
// open the wake is a user event, so one wait covers input and ticks; without
// it (the text screen) a condition variable does. A tick wakes the main line
// only when it is the one the main line waits for: an idle screen, or a song
// whose next lyric line is seconds away, sleeps through the ticks between.
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/pit.h"
#include "platform/sdl/sdl_machine.h"

namespace {

std::mutex wake_mutex;
std::condition_variable wake_cv;
bool wake_pending = false;
bool events_live = false;
uint32_t wake_type = 0;
// One wake event in the queue is enough; more would pile up while the main
// line is busy drawing.
std::atomic<bool> event_queued{false};
// Ticks chained so far, and the count at which the main line wants waking.
std::atomic<uint64_t> tick_serial{0};
std::atomic<uint64_t> wake_serial{1};

}  // namespace

void sdl_wake() {
    std::lock_guard<std::mutex> lock(wake_mutex);
    wake_pending = true;
    if (events_live && !event_queued.exchange(true)) {
        SDL_Event ev{};
        ev.type = wake_type;
        if (SDL_PushEvent(&ev) != 1) event_queued.store(false);
    }
    wake_cv.notify_one();
}

void sdl_wake_set_events_live(bool live) {
    std::lock_guard<std::mutex> lock(wake_mutex);
    if (live && wake_type == 0) {
        uint32_t t = SDL_RegisterEvents(1);
        if (t != static_cast<uint32_t>(-1)) wake_type = t;
    }
    events_live = live && wake_type != 0;
    event_queued.store(false);
}

void sdl_wake_wait(int ms) {
    std::unique_lock<std::mutex> lock(wake_mutex);
    wake_cv.wait_for(lock, std::chrono::milliseconds(ms), [] { return wake_pending; });
    wake_pending = false;
}

void sdl_wake_event_seen() {
    event_queued.store(false);
}

uint32_t sdl_wake_event_type() {
    return wake_type;
}

uint64_t sdl_tick_serial() {
    return tick_serial.load();
}

void sdl_wake_at_tick(uint64_t serial) {
    wake_serial.store(serial);
    if (serial != UINT64_MAX) sdl_timer_nudge();
}

uint64_t sdl_wake_wanted() {
    return wake_serial.load();
}

void pit_chain(PitHandler handler) {
    if (handler) handler();
    if (tick_serial.fetch_add(1) + 1 >= wake_serial.load()) sdl_wake();
}
