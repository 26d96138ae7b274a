#include "support/score_run.h"

#include <algorithm>

#include "score/pitch_detect.h"
#if __has_include("score/voicing.h")
#include "score/voicing.h"
#endif

namespace {

constexpr int RATE = 48000;
constexpr int FRAGMENT = RATE / 25;  // the record stream's 40 ms
constexpr int MOST_ESTIMATES = 8;

template <typename Estimate>
constexpr bool GRADED = requires(Estimate e) { e.candidate_midi; };

// The sample the flow makes of a window: graded where the rules grade.
template <typename Estimate>
VoiceSample sample_of(double t, const Estimate& e, float floor_rms) {
    if constexpr (GRADED<Estimate>)
        return score_voice_sample(t, e, floor_rms);
    else
        return VoiceSample{t, e.voiced, e.midi};
}

}  // namespace

bool score_run_grades() { return GRADED<PitchEstimate>; }

std::vector<RefNote> score_run_notes(const VoiceSong& song) {
    std::vector<RefNote> notes;
    for (const VoiceNote& n : song.notes) notes.push_back({n.start, n.end, float(n.midi), n.line});
    return notes;
}

ScoreResult score_run(const std::vector<float>& mic, const VoiceSong& song, const ScoreLevel& level,
                      float floor_rms) {
    std::vector<RefNote> notes = score_run_notes(song);
    ScoreTally tally;
    score_begin(&tally, notes.data(), int(notes.size()), song.lines, level);
    PitchDetector d;
    PitchConfig config;
    config.rate = RATE;
    if (!pitch_open(&d, config)) return {};
    PitchEstimate out[MOST_ESTIMATES];
    int64_t ends[MOST_ESTIMATES];
    for (size_t at = 0; at < mic.size(); at += FRAGMENT) {
        int count = int(std::min<size_t>(FRAGMENT, mic.size() - at));
        int n = pitch_feed(&d, mic.data() + at, count, out, ends, MOST_ESTIMATES);
        for (int k = 0; k < n; ++k) {
            double middle = double(ends[k] - config.window / 2) / RATE;
            score_add(&tally, sample_of(middle, out[k], floor_rms));
        }
    }
    pitch_close(&d);
    return score_result(&tally);
}
