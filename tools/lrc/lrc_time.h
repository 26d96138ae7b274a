// Times of LRC files and the player's lyric clock. LRC times are kept in
// milliseconds; the player counts timer ticks, and a lyric stamp is the
// lyric time (ticks x 5.5, truncated) at which a line becomes current.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The player's tick is the system timer's: its 1193182 Hz clock divided by
// 65536 (about 18.2065 ticks a second). While a song plays the player counts
// the same ticks off the sound actually heard.
constexpr uint64_t LRC_TIMER_CLOCK_HZ = 1193182;
constexpr uint64_t LRC_TIMER_DIVISOR = 65536;

// The longest time a tag may give: 99999 minutes keeps every stamp well
// inside 32 bits.
constexpr uint64_t LRC_MAX_MS = 99999ull * 60000ull + 59999ull;

// The first tick at or after ms milliseconds from song start.
uint32_t lrc_tick_at_or_after(uint64_t ms);
// The lyric time at a tick, computed as the player's clock computes it.
uint32_t lrc_stamp_of_tick(uint32_t tick);
// The stamp that makes a line at ms become current exactly at
// lrc_tick_at_or_after(ms): the lyric time of that tick.
uint32_t lrc_stamp_of_ms(uint64_t ms);
// The first tick whose lyric time reaches the stamp: when the line is due.
uint32_t lrc_due_tick(uint32_t stamp);
// The time of a tick in 1/100 s, rounded down: rounding up could land past
// the tick and bring the line back one tick late on the next import.
uint64_t lrc_centiseconds_of_tick(uint32_t tick);

// "mm:ss.xx" (at least two digits of minutes).
std::string lrc_format_centiseconds(uint64_t cs);

// Parses "m:ss", "m:ss.f" (1 to 3 fraction digits, '.' or ':' before them)
// and, when bare_seconds, also "s" and "s.f". False for anything else.
bool lrc_parse_time(std::string_view text, bool bare_seconds, uint64_t* ms);
