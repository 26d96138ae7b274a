// The scoring rules: how near a sung pitch must be, how a song's notes and
// lines earn their points, and the word for a score. Pure code over notes
// and voice samples, in the song's own time.
#pragma once
#include <cstddef>
#include <vector>

// One row per level: full marks within full_semitones, falling linearly to nothing at
// zero_semitones. Row 0 is the default: {1.0, 2.0}.
struct ScoreLevel {
    float full_semitones;
    float zero_semitones;
    const char* name;
};
extern const ScoreLevel SCORE_LEVELS[];
extern const int SCORE_LEVEL_COUNT;

constexpr int SCORE_MAX = 10000;
constexpr int SCORE_NOTE_POINTS = 9000;  // shared by the notes' lengths
constexpr int SCORE_LINE_POINTS = 1000;  // shared by the lines sung throughout
// A note is hit once this share of its length has been credited: more than
// half, so that a note held all through at the edge of the tolerance (half
// credit) is not lit.
constexpr double SCORE_HIT_SHARE = 0.6;
// A voice sample stands for the time to the next one, up to this long: a
// gap in the voice counts as unsung.
constexpr double SCORE_LONGEST_SAMPLE = 0.020;

// A reference note, in seconds of the song's own time (its length at 100% tempo), with its
// pitch as a MIDI number (fractional allowed) and the lyric line it belongs to (-1: none).
struct RefNote {
    double start;
    double end;
    float midi;
    int line;
};
// What was sung: the song time heard when it was sung, and the detector's estimate.
struct VoiceSample {
    double t;
    bool voiced;
    float midi;
};

// Sung pitch moved by whole octaves to the nearest octave of the target.
float score_fold(float sung_midi, float target_midi);
// 0..1 credit of a sung pitch against a target (folded first), by the level.
float score_credit(float sung_midi, float target_midi, const ScoreLevel& level);

// Running tally while a song plays (so the lane can light notes as they are hit).
struct ScoreTally {
    ScoreLevel level = {1.0f, 2.0f, ""};
    std::vector<RefNote> notes;
    std::vector<int> by_start;     // note indices in order of start
    std::vector<double> credited;  // per note: seconds sung, weighted by credit
    int line_count = 0;
    size_t first_open = 0;  // in by_start: no note before it ends after the last sample
    bool has_last = false;
    VoiceSample last = {0, false, 0};
    double last_step = 0;  // how long the last sample before it stood for
};
void score_begin(ScoreTally* tally, const RefNote* notes, int note_count, int line_count,
                 const ScoreLevel& level);
// Voice samples in time order; each stands for the time up to the next one (at most
// 20 ms: a gap in the voice samples counts as unsung). A sample earlier than the one
// before it starts the count afresh from there (the song was started again).
void score_add(ScoreTally* tally, const VoiceSample& sample);
bool score_note_hit(const ScoreTally* tally, int note);  // hit so far

struct ScoreResult {
    int score = 0;         // 0..10000: 9000 for the notes, shared by length (a note counts
                           // by how much of its length the voice is within tolerance),
                           // 1000 for the lines sung throughout
    int notes_hit = 0;     // notes counted as hit (SCORE_HIT_SHARE of their length)
    int notes_total = 0;   // notes with a length
    int lines_sung = 0;    // lines whose every note was hit
    int lines_total = 0;   // lines that have at least one reference note
};
// The last sample counts for as long as the one before it did. A song
// without lines gives all 10000 points to its notes; one without notes scores 0.
ScoreResult score_result(const ScoreTally* tally);
// A word for a score ("Superstar", ...): one table.
const char* score_word(int score);
