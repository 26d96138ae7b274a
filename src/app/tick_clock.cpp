// The tick clock. The handler chains to the timer vector it found, then
// counts; the main line reads the 32-bit count in one atomic step.
#include "app/tick_clock.h"

#include "lyrics/lyric_time.h"
#include "platform/idle.h"

std::atomic<uint32_t> tick_count{0};
std::atomic<PitHandler> previous_timer_handler{nullptr};

namespace {
bool installed = false;
}

void tick_interrupt() {
    PitHandler previous = previous_timer_handler.load();
    if (previous) previous();
    tick_count.fetch_add(1);
}

void tick_install() {
    previous_timer_handler.store(pit_get_vector());
    pit_set_vector(&tick_interrupt);
    installed = true;
}

void tick_remove() {
    if (!installed) return;
    pit_set_vector(previous_timer_handler.load());
    installed = false;
}

void tick_wait(int16_t n) {
    // A negative count would wrap the target far ahead while the counter is
    // small and wait for ever; no wait at all is what such a call asks for.
    if (n <= 0) return;
    uint32_t target = tick_count.load() + static_cast<uint32_t>(static_cast<int32_t>(n));
    // Sleeps tick by tick instead of spinning; the screen stays presented.
    while (target > tick_count.load()) platform_idle();
}

void tick_reset() { tick_count.store(0); }

uint32_t tick_lyric_time() { return lyr_time_of_ticks(tick_count.load()); }
