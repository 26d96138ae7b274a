/*
 * Converts between milliseconds, audio frames, timer ticks and lyric stamps in integer arithmetic,
 * with a double only for measuring. Times round up to a tick and stamps round down from one, and
 * lyt_due_tick undoes the second step. At 1000 ms, 18.2 ticks become 19, the stamp is 104, and 104
 * is due at tick 19 again.
 */
#include "lyric_clock.h"

#include <cstdio>

#include "platform/pit.h"

// Dividing by 65536, a power of two, is exact in a double, so == is a fair test here.
static_assert(static_cast<double>(LYT_TIMER_CLOCK_HZ) / LYT_TIMER_DIVISOR == PIT_TICK_HZ,
              "the tools count the player's ticks");

namespace {

// The first tick at or after numerator / denominator seconds, rounded up.
uint32_t tick_at_or_after(uint64_t numerator, uint64_t denominator) {
    // Adding per - 1 before dividing rounds up, while an exact multiple stays as it is. The
    // denominator must not be zero.
    uint64_t per = LYT_TIMER_DIVISOR * denominator;
    return static_cast<uint32_t>((numerator * LYT_TIMER_CLOCK_HZ + per - 1) / per);
}

}  // namespace

uint32_t lyt_tick_at_or_after_fraction(uint64_t numerator, uint64_t denominator) {
    // Wide enough for a MIDI file's microseconds times its ticks per quarter.
    unsigned __int128 per = static_cast<unsigned __int128>(LYT_TIMER_DIVISOR) * denominator;
    unsigned __int128 scaled = static_cast<unsigned __int128>(numerator) * LYT_TIMER_CLOCK_HZ;
    return static_cast<uint32_t>((scaled + per - 1) / per);
}

uint32_t lyt_tick_at_or_after(uint64_t ms) {
    return tick_at_or_after(ms, 1000);
}

uint32_t lyt_tick_at_or_after_frame(uint64_t frame, uint32_t rate) {
    return tick_at_or_after(frame, rate);
}

uint32_t lyt_stamp_of_tick(uint32_t tick) {
    return static_cast<uint32_t>(static_cast<uint64_t>(tick) * 11u / 2u);
}

uint32_t lyt_stamp_of_ms(uint64_t ms) {
    return lyt_stamp_of_tick(lyt_tick_at_or_after(ms));
}

uint32_t lyt_due_tick(uint32_t stamp) {
    // floor(11 n / 2) >= stamp exactly when n >= 2 stamp / 11.
    return static_cast<uint32_t>((static_cast<uint64_t>(stamp) * 2u + 10u) / 11u);
}

double lyt_ms_of_tick(uint32_t tick) {
    return static_cast<double>(tick) * LYT_TIMER_DIVISOR * 1000.0 / LYT_TIMER_CLOCK_HZ;
}

uint64_t lyt_centiseconds_of_tick(uint32_t tick) {
    // Tick 19 gives 104, and 1040 ms rounds up to tick 19 again.
    return static_cast<uint64_t>(tick) * LYT_TIMER_DIVISOR * 100u / LYT_TIMER_CLOCK_HZ;
}

std::string lyt_format_centiseconds(uint64_t cs) {
    char text[32];
    std::snprintf(
        text, sizeof text, "%02llu:%02llu.%02llu", static_cast<unsigned long long>(cs / 6000),
        static_cast<unsigned long long>(cs / 100 % 60), static_cast<unsigned long long>(cs % 100));
    return text;
}
