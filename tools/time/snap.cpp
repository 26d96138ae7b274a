#include "snap.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lyric_clock.h"
#include "phrases.h"

namespace {

// Sliding the lines earlier (taps ahead of the music) costs this much per
// millisecond of slide, per line: record mode is late, seldom early.
constexpr double EARLY_SLIDE_COST = 0.5;

double distance_to_nearest(const std::vector<SnapOnset>& onsets, double ms, size_t* nearest) {
    auto after = std::lower_bound(onsets.begin(), onsets.end(), ms,
                                  [](const SnapOnset& o, double t) { return o.ms < t; });
    double best = std::numeric_limits<double>::infinity();
    if (after != onsets.end()) {
        best = after->ms - ms;
        *nearest = static_cast<size_t>(after - onsets.begin());
    }
    if (after != onsets.begin() && ms - (after - 1)->ms <= best) {
        best = ms - (after - 1)->ms;
        *nearest = static_cast<size_t>(after - 1 - onsets.begin());
    }
    return best;
}

// One way a line can end: on an onset, or kept where it is.
struct SnapState {
    double cost;
    int onset;       // -1: kept
    int last_onset;  // the last onset taken on the way here, -1 for none
    uint32_t tick;   // where the line ends up
    int back;        // state of the line before
};

// What keeping a line costs: more than any onset in reach, and a hair more
// for an earlier line, so that of two lines after one note the first gets it.
double kept_cost(double window_ms, size_t line, size_t lines) {
    return window_ms + 1 + 1e-6 * static_cast<double>(lines - line);
}

double onset_cost(const SnapLine& line, const SnapOnset& onset, double window_ms) {
    return std::fabs(onset.ms - line.ms) - SNAP_PHRASE_PULL * window_ms * onset.phrase_start;
}

// The cheapest state before that lets this one follow; -1 when none does.
int best_before(const std::vector<SnapState>& before, int onset, uint32_t tick) {
    int best = -1;
    for (size_t p = 0; p < before.size(); ++p) {
        const SnapState& s = before[p];
        if (onset >= 0 && onset <= s.last_onset) continue;  // one onset, one line
        if (tick < s.tick) continue;                        // order
        if (best < 0 || s.cost < before[static_cast<size_t>(best)].cost) best = static_cast<int>(p);
    }
    return best;
}

}  // namespace

std::vector<int> time_snap(const std::vector<SnapLine>& lines, const std::vector<SnapOnset>& onsets,
                           double window_ms) {
    std::vector<std::vector<SnapState>> states;
    std::vector<SnapState> start{{0, -1, -1, 0, -1}};
    const std::vector<SnapState>* before = &start;
    for (size_t i = 0; i < lines.size(); ++i) {
        const SnapLine& line = lines[i];
        std::vector<SnapState> here;
        auto first = std::lower_bound(onsets.begin(), onsets.end(), line.ms - window_ms,
                                      [](const SnapOnset& o, double t) { return o.ms < t; });
        for (auto o = first; o != onsets.end() && o->ms <= line.ms + window_ms; ++o) {
            int index = static_cast<int>(o - onsets.begin());
            int p = best_before(*before, index, o->tick);
            if (p < 0) continue;
            const SnapState& from = (*before)[static_cast<size_t>(p)];
            here.push_back({from.cost + onset_cost(line, *o, window_ms), index, index, o->tick, p});
        }
        int p = best_before(*before, -1, line.tick);
        if (p >= 0) {
            const SnapState& from = (*before)[static_cast<size_t>(p)];
            here.push_back({from.cost + kept_cost(window_ms, i, lines.size()), -1, from.last_onset,
                            line.tick, p});
        }
        states.push_back(std::move(here));
        before = &states.back();
    }
    std::vector<int> result(lines.size(), -1);
    if (lines.empty() || states.back().empty()) return result;
    int s = 0;
    for (size_t i = 1; i < states.back().size(); ++i)
        if (states.back()[i].cost < states.back()[static_cast<size_t>(s)].cost)
            s = static_cast<int>(i);
    for (size_t i = lines.size(); i-- > 0;) {
        const SnapState& state = states[i][static_cast<size_t>(s)];
        result[i] = state.onset;
        s = state.back;
    }
    return result;
}

TapDelay time_tap_delay(const std::vector<double>& line_ms, const std::vector<SnapOnset>& onsets,
                        double window_ms) {
    TapDelay delay;
    if (onsets.empty() || line_ms.empty()) return delay;
    const double tick_ms = lyt_ms_of_tick(1);
    int reach = static_cast<int>(window_ms / tick_ms);
    int slide = 0;
    double best = std::numeric_limits<double>::infinity();
    // Nearer slides first, later before earlier, so that ties go to them.
    for (int step = 0; step <= 2 * reach; ++step) {
        int k = step % 2 ? (step + 1) / 2 : -(step / 2);
        double cost = 0;
        for (double ms : line_ms) {
            size_t nearest = 0;
            cost += std::min(distance_to_nearest(onsets, ms - k * tick_ms, &nearest), window_ms);
            if (k < 0) cost += EARLY_SLIDE_COST * -k * tick_ms;
        }
        if (cost < best) {
            best = cost;
            slide = k;
        }
    }
    std::vector<double> differences;
    for (double ms : line_ms) {
        size_t nearest = 0;
        if (distance_to_nearest(onsets, ms - slide * tick_ms, &nearest) <= window_ms)
            differences.push_back(ms - onsets[nearest].ms);
    }
    delay.ms = time_median(differences);
    delay.lines_used = differences.size();
    return delay;
}
