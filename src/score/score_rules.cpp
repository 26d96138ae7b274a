#include "score/score_rules.h"

#include <algorithm>
#include <cmath>
#include <cstring>

const ScoreLevel SCORE_LEVELS[] = {
    {0.40f, 1.65f, "normal"},
    {1.0f, 2.0f, "easy"},
    {0.25f, 1.0f, "hard"},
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

}  // namespace

int score_level_named(const char* name) {
    for (int i = 0; name && i < SCORE_LEVEL_COUNT; ++i)
        if (std::strcmp(SCORE_LEVELS[i].name, name) == 0) return i;
    return -1;
}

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

float score_voicing(const VoiceSample& sample) {
    if (!(sample.midi > 0)) return 0.0f;
    if (sample.voicing < 0) return sample.voiced ? 1.0f : 0.0f;
    return std::min(sample.voicing, 1.0f);
}

const char* score_word(int score) {
    for (const ScoreWord& w : SCORE_WORDS)
        if (score >= w.least) return w.word;
    // Reached only by a score below the last row's 0.
    return SCORE_WORDS[std::size(SCORE_WORDS) - 1].word;
}
