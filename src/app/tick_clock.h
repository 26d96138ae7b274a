// The tick clock: timer ticks since start or the last reset, and lyric time.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/pit.h"

constexpr float LYRIC_TIME_FACTOR = 5.5f;

extern std::atomic<uint32_t> tick_count;
extern std::atomic<PitHandler> previous_timer_handler;

void tick_install();
void tick_remove();
void tick_wait(int16_t n);
void tick_reset();
uint32_t tick_lyric_time();
void tick_interrupt();
