/*
 * Scores singing against reference notes by how long the voice stays near each note's pitch. A
 * tally is begun with the notes and a level, then fed timed voice samples. Each new sample settles
 * the one before it, whose pitch is taken to hold until then, and the time is credited to the
 * notes it overlaps. The result can be read at any point: it turns the credited seconds into
 * points for time held and lines completed.
 */
#include "score/score_rules.h"

#include <algorithm>
#include <cmath>

const ScoreLevel SCORE_LEVELS[] = {
    {1.0f, 2.0f, "normal"},
    {1.5f, 3.0f, "easy"},
    {0.5f, 1.0f, "hard"},
};
const int SCORE_LEVEL_COUNT = int(std::size(SCORE_LEVELS));

namespace {

struct ScoreWord {
    int least;
    const char* word;
};
// Highest first; the last row takes everything under the one before it.
const ScoreWord SCORE_WORDS[] = {
    {9000, "Superstar"}, {8000, "Lead singer"},   {6500, "Rising star"}, {5000, "Good voice"},
    {3000, "Hopeful"},   {1000, "Shower singer"}, {0, "Warming up"},
};

double length_of(const RefNote& n) { return std::max(0.0, n.end - n.start); }

// The sample's credit over the time from..to, to every note sounding then.
void credit_span(ScoreTally* t, const VoiceSample& s, double from, double to) {
    // Only finished notes at the front are passed for good. One that ended behind a longer note
    // still sounding stays in the scan and drops out by its overlap of zero or less.
    while (t->first_open < t->by_start.size() && t->notes[t->by_start[t->first_open]].end <= from)
        ++t->first_open;
    if (!s.voiced) return;
    for (size_t i = t->first_open; i < t->by_start.size(); ++i) {
        int n = t->by_start[i];
        const RefNote& note = t->notes[n];
        // Holds only because by_start is ordered by start: no later note can begin before this
        // one.
        if (note.start >= to) break;
        double overlap = std::min(to, note.end) - std::max(from, note.start);
        if (overlap > 0) t->credited[n] += overlap * score_credit(s.midi, note.midi, t->level);
    }
}

bool hit(const ScoreTally& t, int note) {
    double length = length_of(t.notes[note]);
    // Without the length test a note of no length would count as hit, 0 being at least 0.
    return length > 0 && t.credited[note] >= SCORE_HIT_SHARE * length;
}

}  // namespace

float score_fold(float sung_midi, float target_midi) {
    // Moves by whole octaves, so the result is at most 6 semitones off: 48 sung against 69 gives
    // round(1.75) = 2 octaves, so 72.
    return sung_midi + 12.0f * std::round((target_midi - sung_midi) / 12.0f);
}

float score_credit(float sung_midi, float target_midi, const ScoreLevel& level) {
    float off = std::fabs(score_fold(sung_midi, target_midi) - target_midi);
    if (off <= level.full_semitones) return 1.0f;
    if (off >= level.zero_semitones) return 0.0f;
    // Falls in a straight line between the limits: with full credit up to 1 semitone and none from
    // 2, 1.5 off earns 0.5.
    return (level.zero_semitones - off) / (level.zero_semitones - level.full_semitones);
}

void score_begin(ScoreTally* tally, const RefNote* notes, int note_count, int line_count,
                 const ScoreLevel& level) {
    *tally = ScoreTally{};
    tally->level = level;
    if (notes && note_count > 0) tally->notes.assign(notes, notes + note_count);
    tally->line_count = std::max(0, line_count);
    tally->credited.assign(tally->notes.size(), 0.0);
    for (int i = 0; i < int(tally->notes.size()); ++i) tally->by_start.push_back(i);
    // Indices are sorted, not the notes, so note numbers from the caller still match notes and
    // credited.
    std::stable_sort(tally->by_start.begin(), tally->by_start.end(), [&](int a, int b) {
        return tally->notes[a].start < tally->notes[b].start;
    });
}

void score_add(ScoreTally* tally, const VoiceSample& sample) {
    if (tally->has_last && sample.t > tally->last.t) {
        // The cap keeps a gap in the samples from crediting one pitch for all of it.
        double step = std::min(sample.t - tally->last.t, SCORE_LONGEST_SAMPLE);
        credit_span(tally, tally->last, tally->last.t, tally->last.t + step);
        tally->last_step = step;
    } else if (tally->has_last) {
        // Back to an earlier time: the notes ahead are looked for from the start.
        tally->first_open = 0;
        tally->last_step = 0;
    }
    tally->last = sample;
    tally->has_last = true;
}

bool score_note_hit(const ScoreTally* tally, int note) {
    return note >= 0 && note < int(tally->notes.size()) && hit(*tally, note);
}

ScoreResult score_result(const ScoreTally* tally) {
    // The last sample has no successor yet, so it is credited for as long as the previous step, on
    // a copy: a later score_add would otherwise credit that time twice.
    ScoreTally t = *tally;
    if (t.has_last && t.last_step > 0) credit_span(&t, t.last, t.last.t, t.last.t + t.last_step);

    ScoreResult r;
    double total = 0, credited = 0;
    std::vector<int> notes_in_line(t.line_count, 0), hit_in_line(t.line_count, 0);
    for (int n = 0; n < int(t.notes.size()); ++n) {
        double length = length_of(t.notes[n]);
        if (length <= 0) continue;
        ++r.notes_total;
        total += length;
        // Time sung again after a step back can add up to more than the note's length.
        credited += std::min(length, t.credited[n]);
        bool is_hit = hit(t, n);
        r.notes_hit += is_hit;
        int line = t.notes[n].line;
        if (line < 0 || line >= t.line_count) continue;
        ++notes_in_line[line];
        hit_in_line[line] += is_hit;
    }
    for (int l = 0; l < t.line_count; ++l) {
        if (notes_in_line[l] == 0) continue;
        ++r.lines_total;
        r.lines_sung += hit_in_line[l] == notes_in_line[l];
    }
    if (total <= 0) return r;
    double share = credited / total;
    double points = r.lines_total > 0 ? SCORE_NOTE_POINTS * share +
                                            SCORE_LINE_POINTS * double(r.lines_sung) / r.lines_total
                                      : SCORE_MAX * share;
    r.score = std::clamp(int(std::lround(points)), 0, SCORE_MAX);
    return r;
}

const char* score_word(int score) {
    for (const ScoreWord& w : SCORE_WORDS)
        if (score >= w.least) return w.word;
    // Reached only by a score below the last row's 0.
    return SCORE_WORDS[std::size(SCORE_WORDS) - 1].word;
}
