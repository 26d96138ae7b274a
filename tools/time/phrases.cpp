#include "phrases.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Weights of the evidence when lines are chosen from the melody alone, and
// of keeping line lengths even: a line twice (or half) the average costs as
// much as LENGTH_WEIGHT lines' worth of evidence. Tried on the demo songs.
constexpr double REST_WEIGHT = 1.0;
constexpr double LONG_WEIGHT = 1.0;
constexpr double ROW_WEIGHT = 0.5;
constexpr double LENGTH_WEIGHT = 10.0;
// Notes the first line leaves out cost this much: a tune rarely starts
// before its words.
constexpr double SKIPPED_START_COST = 3.0;
// A line longer than this many average lengths is never chosen (its cost
// alone outweighs any evidence); it keeps the search short.
constexpr double LONGEST_LINE = 8.0;
// A silence shorter than this share of the usual time between notes is the
// breath between two notes, not a rest.
constexpr double REST_SHARE = 0.5;

double clamp01(double x) {
    return std::min(1.0, std::max(0.0, x));
}

// The usual time between two notes of the melody, in frames.
double usual_gap(const std::vector<TimeOnset>& onsets) {
    std::vector<double> gaps;
    for (size_t j = 1; j < onsets.size(); ++j)
        gaps.push_back(static_cast<double>(onsets[j].frame - onsets[j - 1].frame));
    double m = time_median(gaps);
    return m > 0 ? m : 1;
}

double strong_row(int row) {
    if (row == 0) return 1;
    int level = 0;
    while (level < 4 && row % 2 == 0) {
        row /= 2;
        ++level;
    }
    return level / 4.0;
}

// Sung length of each note: up to the next note, or only its own sound when
// a rest follows. Prefix sums, so that a line's length is one subtraction.
std::vector<double> sung_prefix(const std::vector<TimeOnset>& onsets) {
    double usual = usual_gap(onsets);
    std::vector<double> prefix(onsets.size() + 1, 0);
    for (size_t j = 0; j < onsets.size(); ++j) {
        double own = static_cast<double>(onsets[j].end_frame - onsets[j].frame);
        double sung = own;
        if (j + 1 < onsets.size()) {
            double to_next = static_cast<double>(onsets[j + 1].frame - onsets[j].frame);
            double silence =
                static_cast<double>(onsets[j + 1].frame) - static_cast<double>(onsets[j].end_frame);
            if (silence < REST_SHARE * usual) sung = to_next;
        }
        prefix[j + 1] = prefix[j] + std::max(sung, 1.0);
    }
    return prefix;
}

double length_cost(double length, double average) {
    double r = std::log2(length / average);
    return LENGTH_WEIGHT * r * r;
}

}  // namespace

double time_median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<PhraseEvidence> time_phrase_evidence(const std::vector<TimeOnset>& onsets) {
    double usual = usual_gap(onsets);
    std::vector<PhraseEvidence> evidence(onsets.size());
    for (size_t j = 0; j < onsets.size(); ++j) {
        PhraseEvidence& e = evidence[j];
        e.strong_row = strong_row(onsets[j].row);
        if (j == 0) {
            // Whatever came before, the tune starts here.
            e.long_before = e.rest_before = 1;
            continue;
        }
        double since = static_cast<double>(onsets[j].frame - onsets[j - 1].frame);
        double silence =
            static_cast<double>(onsets[j].frame) - static_cast<double>(onsets[j - 1].end_frame);
        e.long_before = clamp01(std::log2(since / usual));
        e.rest_before = silence < REST_SHARE * usual ? 0 : clamp01(silence / usual);
    }
    return evidence;
}

double time_phrase_start(const PhraseEvidence& e) {
    return std::max({e.long_before, e.rest_before, e.strong_row * e.strong_row});
}

std::vector<size_t> time_choose_phrases(const std::vector<TimeOnset>& onsets, size_t line_count) {
    size_t m = onsets.size(), n = line_count;
    if (n == 0 || m < n) return {};
    std::vector<PhraseEvidence> evidence = time_phrase_evidence(onsets);
    std::vector<double> gain(m);
    for (size_t j = 0; j < m; ++j)
        gain[j] = REST_WEIGHT * evidence[j].rest_before + LONG_WEIGHT * evidence[j].long_before +
                  ROW_WEIGHT * evidence[j].strong_row;
    std::vector<double> prefix = sung_prefix(onsets);
    double average = prefix[m] / static_cast<double>(n);
    auto sung = [&](size_t from, size_t to) { return prefix[to] - prefix[from]; };

    // best[k][j]: the best score with line k starting at onset j; from[k][j]
    // the start of line k - 1 on that path.
    const double NONE = -std::numeric_limits<double>::infinity();
    std::vector<double> previous(m, NONE), current(m, NONE);
    std::vector<std::vector<uint32_t>> from(n, std::vector<uint32_t>(m, 0));
    for (size_t j = 0; j + n <= m; ++j) previous[j] = gain[j] - (j > 0 ? SKIPPED_START_COST : 0);
    for (size_t k = 1; k < n; ++k) {
        std::fill(current.begin(), current.end(), NONE);
        for (size_t j = k; j + (n - k) <= m; ++j) {
            double best = NONE;
            uint32_t arg = 0;
            // Line k - 1 runs from i to j; i = j - 1 is always tried.
            for (size_t i = j; i-- > k - 1;) {
                double length = sung(i, j);
                if (i + 1 < j && length > LONGEST_LINE * average) break;
                if (previous[i] == NONE) continue;
                double v = previous[i] - length_cost(length, average);
                if (v > best) {
                    best = v;
                    arg = static_cast<uint32_t>(i);
                }
            }
            if (best == NONE) continue;
            current[j] = best + gain[j];
            from[k][j] = arg;
        }
        std::swap(previous, current);
    }
    double best = NONE;
    size_t last = 0;
    for (size_t j = n - 1; j < m; ++j) {
        if (previous[j] == NONE) continue;
        double v = previous[j] - length_cost(sung(j, m), average);
        if (v > best) {
            best = v;
            last = j;
        }
    }
    std::vector<size_t> starts(n);
    starts[n - 1] = last;
    for (size_t k = n - 1; k > 0; --k) starts[k - 1] = from[k][starts[k]];
    return starts;
}
