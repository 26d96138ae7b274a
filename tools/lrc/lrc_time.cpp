#include "lrc_time.h"

#include <cstdio>

#include "platform/pit.h"

static_assert(static_cast<double>(LRC_TIMER_CLOCK_HZ) / LRC_TIMER_DIVISOR == PIT_TICK_HZ,
              "the tool counts the player's ticks");

uint32_t lrc_tick_at_or_after(uint64_t ms) {
    // ms / 1000 s x 1193182 / 65536 ticks per s, rounded up.
    constexpr uint64_t PER = LRC_TIMER_DIVISOR * 1000u;
    return static_cast<uint32_t>((ms * LRC_TIMER_CLOCK_HZ + PER - 1) / PER);
}

uint32_t lrc_stamp_of_tick(uint32_t tick) {
    return static_cast<uint32_t>(static_cast<uint64_t>(tick) * 11u / 2u);
}

uint32_t lrc_stamp_of_ms(uint64_t ms) { return lrc_stamp_of_tick(lrc_tick_at_or_after(ms)); }

uint32_t lrc_due_tick(uint32_t stamp) {
    // floor(11 n / 2) >= stamp exactly when n >= 2 stamp / 11.
    return static_cast<uint32_t>((static_cast<uint64_t>(stamp) * 2u + 10u) / 11u);
}

uint64_t lrc_centiseconds_of_tick(uint32_t tick) {
    return static_cast<uint64_t>(tick) * LRC_TIMER_DIVISOR * 100u / LRC_TIMER_CLOCK_HZ;
}

std::string lrc_format_centiseconds(uint64_t cs) {
    char text[32];
    std::snprintf(text, sizeof text, "%02llu:%02llu.%02llu",
                  static_cast<unsigned long long>(cs / 6000),
                  static_cast<unsigned long long>(cs / 100 % 60),
                  static_cast<unsigned long long>(cs % 100));
    return text;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads 1..max_digits digits at pos; false when there are none or too many.
bool read_number(std::string_view text, size_t& pos, size_t max_digits, uint64_t* value) {
    size_t start = pos;
    uint64_t v = 0;
    while (pos < text.size() && is_digit(text[pos])) {
        v = v * 10 + static_cast<uint64_t>(text[pos] - '0');
        if (++pos - start > max_digits) return false;
    }
    *value = v;
    return pos > start;
}

}  // namespace

bool lrc_parse_time(std::string_view text, bool bare_seconds, uint64_t* ms) {
    size_t colon = text.find(':');
    bool has_minutes = colon != std::string_view::npos;
    if (!has_minutes && !bare_seconds) return false;
    size_t pos = 0;
    uint64_t minutes = 0, seconds = 0;
    if (has_minutes) {
        if (!read_number(text, pos, 5, &minutes) || pos != colon) return false;
        ++pos;
        if (!read_number(text, pos, 2, &seconds) || seconds >= 60) return false;
    } else if (!read_number(text, pos, 7, &seconds) || seconds > LRC_MAX_MS / 1000) {
        return false;
    }
    uint64_t fraction_ms = 0;
    if (pos < text.size()) {
        bool separator = text[pos] == '.' || (has_minutes && text[pos] == ':');
        if (!separator) return false;
        ++pos;
        size_t start = pos;
        uint64_t digits = 0;
        if (!read_number(text, pos, 3, &digits) || pos != text.size()) return false;
        static const uint64_t SCALE[] = {0, 100, 10, 1};
        fraction_ms = digits * SCALE[pos - start];
    }
    uint64_t total = (minutes * 60 + seconds) * 1000 + fraction_ms;
    if (total > LRC_MAX_MS) return false;
    *ms = total;
    return true;
}
