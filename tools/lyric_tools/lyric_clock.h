// The player's lyric clock, for tools that write its stamps. The player
// counts timer ticks, and a lyric stamp is the lyric time (ticks x 5.5,
// truncated) at which a line becomes current.
#pragma once
#include <cstdint>
#include <string>

// The player's tick is the system timer's: its 1193182 Hz clock divided by
// 65536 (about 18.2065 ticks a second). While a song plays the player counts
// the same ticks off the sound actually heard.
constexpr uint64_t LYT_TIMER_CLOCK_HZ = 1193182;
constexpr uint64_t LYT_TIMER_DIVISOR = 65536;

// The first tick at or after ms milliseconds from song start.
uint32_t lyt_tick_at_or_after(uint64_t ms);
// The first tick at or after frame frames of audio at rate frames a second.
uint32_t lyt_tick_at_or_after_frame(uint64_t frame, uint32_t rate);
// The first tick at or after numerator / denominator seconds.
uint32_t lyt_tick_at_or_after_fraction(uint64_t numerator, uint64_t denominator);
// The lyric time at a tick, computed as the player's clock computes it.
uint32_t lyt_stamp_of_tick(uint32_t tick);
// The stamp that makes a line at ms become current exactly at
// lyt_tick_at_or_after(ms): the lyric time of that tick.
uint32_t lyt_stamp_of_ms(uint64_t ms);
// The first tick whose lyric time reaches the stamp: when the line is due.
uint32_t lyt_due_tick(uint32_t stamp);
// The time of a tick in milliseconds, exactly (for differences and measures).
double lyt_ms_of_tick(uint32_t tick);
// The time of a tick in 1/100 s, rounded down: rounding up could land past
// the tick and bring the line back one tick late on the next import.
uint64_t lyt_centiseconds_of_tick(uint32_t tick);

// "mm:ss.xx" (at least two digits of minutes).
std::string lyt_format_centiseconds(uint64_t cs);
