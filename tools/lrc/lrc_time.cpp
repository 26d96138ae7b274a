/*
 * Reads a time from left to right with one position shared by its minutes, seconds and fraction,
 * and writes the result only after the whole text has passed, so a refused text leaves the
 * caller's value alone.
 */
#include "lrc_time.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads 1..max_digits digits at pos; false when there are none or too many.
bool read_number(std::string_view text, size_t& pos, size_t max_digits, uint64_t* value) {
    size_t start = pos;
    uint64_t v = 0;
    while (pos < text.size() && is_digit(text[pos])) {
        v = v * 10 + static_cast<uint64_t>(text[pos] - '0');
        // Stopping at the first digit too many also keeps v small, so a long run of digits cannot
        // overflow it.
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
        // Indexed by the number of fraction digits: "1:02.5" has one, so 5 * 100 = 500 ms and the
        // total is 62500. Entry 0 is never reached, as read_number refuses an empty fraction.
        static const uint64_t SCALE[] = {0, 100, 10, 1};
        fraction_ms = digits * SCALE[pos - start];
    }
    uint64_t total = (minutes * 60 + seconds) * 1000 + fraction_ms;
    if (total > LRC_MAX_MS) return false;
    *ms = total;
    return true;
}
