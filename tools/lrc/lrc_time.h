// Times of LRC files, kept in milliseconds; the player's own clock is in
// lyric_clock.h.
#pragma once
#include <cstdint>
#include <string_view>

// The longest time a tag may give: 99999 minutes keeps every stamp well
// inside 32 bits.
constexpr uint64_t LRC_MAX_MS = 99999ull * 60000ull + 59999ull;

// Parses "m:ss", "m:ss.f" (1 to 3 fraction digits, '.' or ':' before them)
// and, when bare_seconds, also "s" and "s.f". False for anything else.
bool lrc_parse_time(std::string_view text, bool bare_seconds, uint64_t* ms);
