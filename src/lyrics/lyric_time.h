// Lyric time, the unit of the lyric stamps: timer ticks x 5.5 (about 1/100
// s), truncated to 32 bits. The tick clock and the song's clock both give
// their time through it, and the score finds where a stamped line begins.
#pragma once
#include <cstdint>

// 5.5 is 11/2, so this equals the truncated floating-point product.
constexpr uint32_t lyr_time_of_ticks(uint32_t ticks) {
    return static_cast<uint32_t>(static_cast<uint64_t>(ticks) * 11u / 2u);
}

// The first tick count whose lyric time reaches stamp: ticks * 11 / 2 >=
// stamp exactly when ticks >= 2 * stamp / 11.
constexpr uint32_t lyr_due_tick(uint32_t stamp) {
    return static_cast<uint32_t>((2u * static_cast<uint64_t>(stamp) + 10u) / 11u);
}
