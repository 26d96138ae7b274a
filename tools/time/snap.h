// Moving tapped stamps onto the notes they stand for. Times are in
// milliseconds from the start of the song; a line's time is when it becomes
// current, an onset's the tick of the player's clock on which its note is
// first heard.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct SnapOnset {
    double ms = 0;
    uint32_t tick = 0;
    double phrase_start = 0;  // 0..1, see time_phrase_start
};

struct SnapLine {
    double ms = 0;      // stamp plus shift
    uint32_t tick = 0;  // the tick it keeps when no onset is in reach
};

// Within the window, a phrase start counts as up to this share of the window
// nearer than a note inside a phrase: taps land nearer the second note of a
// line than its first when the first is short (a tap 200 ms late on a line
// of eighth notes lands on the second).
constexpr double SNAP_PHRASE_PULL = 0.8;

// The onset each line moves to (an index into onsets), or -1 for none in
// reach. Lines are taken in order and must be in order; the result keeps
// every line in order, never gives two lines one onset, and otherwise puts
// each line as near to an onset as it can, phrase starts counting nearer.
std::vector<int> time_snap(const std::vector<SnapLine>& lines, const std::vector<SnapOnset>& onsets,
                           double window_ms);

struct TapDelay {
    double ms = 0;          // how late the stamps are (negative: early)
    size_t lines_used = 0;  // lines with an onset within the window
};

// The tap delay: the median of (line - nearest onset) over the lines that
// have an onset within the window. The nearest onset is taken after first
// sliding all lines together by the whole number of ticks (within the
// window, a late one preferred) that puts them nearest to notes, so that a
// delay as long as a short note is not mistaken for none.
TapDelay time_tap_delay(const std::vector<double>& line_ms, const std::vector<SnapOnset>& onsets,
                        double window_ms);
