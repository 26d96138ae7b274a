// The song's own clock. The tick clock counts the ticks of real time heard;
// a song played slower or faster than its own tempo moves through its time
// at that pace, and its lyric lines are stamped in its own time. So the
// lyrics follow this clock: the tick count plus the player's offset, which
// the sound heard keeps up to date. At the song's own tempo the offset is 0
// and the two clocks are one.
#pragma once
#include <cstdint>

uint32_t song_clock_ticks();
// Lyric time on the song's clock (ticks x 5.5, truncated, as the tick
// clock's own).
uint32_t song_clock_lyric_time();
// Real ticks to sleep before the song's clock can reach a stamp, at the
// tempo in percent: at least 1, and never past the tick it becomes due.
uint32_t song_clock_ticks_until(uint32_t stamp, int tempo_percent);
