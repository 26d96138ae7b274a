// The interrupt 8 vector. The timer thread (or the headless clock) reads it on
// every tick; the main line and the player replace it.
#include <atomic>

#include "platform/pit.h"

namespace {
std::atomic<uint32_t> system_ticks{0};
std::atomic<PitHandler> vector{&pit_system_handler};
}  // namespace

void pit_system_handler() { system_ticks.fetch_add(1, std::memory_order_relaxed); }
uint32_t pit_system_ticks() { return system_ticks.load(std::memory_order_relaxed); }

PitHandler pit_get_vector() { return vector.load(); }
void pit_set_vector(PitHandler handler) { vector.store(handler); }
