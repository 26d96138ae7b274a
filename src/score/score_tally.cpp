// The running tally and the result of a song: each voice sample credited
// to every placing of the notes whose reach (the note and its grace each
// side) it falls in, by the pitch heard around it and how sure it is voice;
// then the notes' credited shares at their best placing, and the lines'.
#include "score/score_rules.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Samples no longer needed are dropped from the front in batches of this many.
constexpr size_t DROP_BATCH = 256;
constexpr double SHIFT_STEP_S = 2 * SCORE_GRACE_S / (SCORE_SHIFTS - 1);

double length_of(const RefNote& n) { return std::max(0.0, n.end - n.start); }
double reach_from(const RefNote& n) { return n.start - SCORE_GRACE_S; }
double reach_to(const RefNote& n) { return n.end + SCORE_GRACE_S; }

// The pitch heard at recent[i] against a note, as semitones from it: the
// median of the deviations of this pass's samples within SCORE_HEARD_S of it
// and in the note's reach, each weighted by its voicing.
float heard_deviation(const ScoreTally& t, size_t i, const RefNote& note) {
    const std::vector<ScoreSung>& r = t.recent;
    const double at = r[i].sample.t;
    size_t first = i;
    while (first > 0 && r[first - 1].sample.t >= at - SCORE_HEARD_S) --first;
    std::vector<std::pair<float, float>> heard;  // deviation, weight
    double total = 0;
    for (size_t j = first; j < r.size() && r[j].sample.t <= at + SCORE_HEARD_S; ++j) {
        const VoiceSample& s = r[j].sample;
        float weight = score_voicing(s);
        if (weight <= 0 || s.t < reach_from(note) || s.t >= reach_to(note)) continue;
        heard.push_back({score_fold(s.midi, note.midi) - note.midi, weight});
        total += weight;
    }
    std::sort(heard.begin(), heard.end());
    double below = 0;
    for (const auto& [deviation, weight] : heard) {
        below += weight;
        if (below >= total / 2) return deviation;
    }
    return heard.empty() ? 0.0f : heard.back().first;
}

// recent[i]'s credit over the time it stands for, to every note whose reach that overlaps.
void credit_sample(ScoreTally* t, size_t i) {
    const ScoreSung& sung = t->recent[i];
    const double from = sung.sample.t, to = from + sung.step;
    while (t->first_open < t->by_start.size() && reach_to(t->notes[t->by_start[t->first_open]]) <= from)
        ++t->first_open;
    const float voicing = score_voicing(sung.sample);
    if (voicing <= 0 || sung.step <= 0) return;
    for (size_t k = t->first_open; k < t->by_start.size(); ++k) {
        const int n = t->by_start[k];
        const RefNote& note = t->notes[n];
        if (reach_from(note) >= to) break;
        if (std::min(to, reach_to(note)) <= std::max(from, reach_from(note))) continue;
        const double credit =
            voicing * score_credit(note.midi + heard_deviation(*t, i, note), note.midi, t->level);
        double* placed = &t->credited[size_t(n) * SCORE_SHIFTS];
        for (int k = 0; k < SCORE_SHIFTS; ++k) {
            double shift = SHIFT_STEP_S * k - SCORE_GRACE_S;
            double overlap = std::min(to, note.end + shift) - std::max(from, note.start + shift);
            if (overlap > 0) placed[k] += overlap * credit;
        }
    }
}

// Every sample of the pass credited; the last stands for as long as the one before it.
void finish_pass(ScoreTally* t) {
    std::vector<ScoreSung>& r = t->recent;
    if (r.size() >= 2) r.back().step = r[r.size() - 2].step;
    while (t->settled < r.size()) credit_sample(t, t->settled++);
}

// Samples no later ones will look back to.
void drop_old(ScoreTally* t) {
    std::vector<ScoreSung>& r = t->recent;
    if (t->settled >= r.size()) return;
    const double needed = r[t->settled].sample.t - SCORE_HEARD_S;
    size_t old = 0;
    while (old < t->settled && r[old].sample.t < needed) ++old;
    if (old < DROP_BATCH) return;
    r.erase(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(old));
    t->settled -= old;
}

// A note's credited seconds at its best placing, at most its length.
double earned(const ScoreTally& t, int note) {
    const double* placed = &t.credited[size_t(note) * SCORE_SHIFTS];
    return std::min(length_of(t.notes[note]), *std::max_element(placed, placed + SCORE_SHIFTS));
}

bool hit(const ScoreTally& t, int note) {
    double length = length_of(t.notes[note]);
    return length > 0 && earned(t, note) >= SCORE_HIT_SHARE * length;
}

}  // namespace

void score_begin(ScoreTally* tally, const RefNote* notes, int note_count, int line_count,
                 const ScoreLevel& level) {
    *tally = ScoreTally{};
    tally->level = level;
    if (notes && note_count > 0) tally->notes.assign(notes, notes + note_count);
    tally->line_count = std::max(0, line_count);
    tally->credited.assign(tally->notes.size() * SCORE_SHIFTS, 0.0);
    for (int i = 0; i < int(tally->notes.size()); ++i) tally->by_start.push_back(i);
    std::stable_sort(tally->by_start.begin(), tally->by_start.end(), [&](int a, int b) {
        return tally->notes[a].start < tally->notes[b].start;
    });
}

void score_add(ScoreTally* tally, const VoiceSample& sample) {
    std::vector<ScoreSung>& r = tally->recent;
    if (!r.empty() && sample.t <= r.back().sample.t) {
        // Back to an earlier time: this pass ends, the notes ahead are looked for from the start.
        finish_pass(tally);
        r.clear();
        tally->settled = 0;
        tally->first_open = 0;
    } else if (!r.empty()) {
        r.back().step = std::min(sample.t - r.back().sample.t, SCORE_LONGEST_SAMPLE);
    }
    r.push_back({sample, 0.0});
    while (tally->settled + 1 < r.size() && r[tally->settled].sample.t + SCORE_HEARD_S <= sample.t)
        credit_sample(tally, tally->settled++);
    drop_old(tally);
}

bool score_note_hit(const ScoreTally* tally, int note) {
    return note >= 0 && note < int(tally->notes.size()) && hit(*tally, note);
}

ScoreResult score_result(const ScoreTally* tally) {
    ScoreTally t = *tally;
    finish_pass(&t);

    ScoreResult r;
    double total = 0, credited = 0;
    std::vector<double> line_length(t.line_count, 0), line_credited(t.line_count, 0);
    std::vector<int> notes_in_line(t.line_count, 0), hit_in_line(t.line_count, 0);
    for (int n = 0; n < int(t.notes.size()); ++n) {
        double length = length_of(t.notes[n]);
        if (length <= 0) continue;
        double sung = earned(t, n);
        bool is_hit = hit(t, n);
        ++r.notes_total;
        r.notes_hit += is_hit;
        total += length;
        credited += sung;
        int line = t.notes[n].line;
        if (line < 0 || line >= t.line_count) continue;
        line_length[line] += length;
        line_credited[line] += sung;
        ++notes_in_line[line];
        hit_in_line[line] += is_hit;
    }
    double lines = 0;
    for (int l = 0; l < t.line_count; ++l) {
        if (notes_in_line[l] == 0) continue;
        ++r.lines_total;
        r.lines_sung += hit_in_line[l] == notes_in_line[l];
        lines += line_credited[l] / line_length[l];
    }
    if (total <= 0) return r;
    double share = credited / total;
    double points = r.lines_total > 0
                        ? SCORE_NOTE_POINTS * share + SCORE_LINE_POINTS * lines / r.lines_total
                        : SCORE_MAX * share;
    r.score = std::clamp(int(std::lround(points)), 0, SCORE_MAX);
    return r;
}
