// The scoring rules: how near a sung pitch must be, how a song's notes and
// lines earn their points, and the word for a score. Pure code over notes
// and voice samples, in the song's own time. Everything is graded: a
// window's credit falls evenly with its pitch error and with how sure the
// detector is that it is voice, a note earns its credited share of its
// length and a line the credited share of its notes, so no small change in
// how a song is sung moves its score by much.
#pragma once
#include <cstddef>
#include <vector>

// One row per level: full marks within full_semitones of the note (octaves
// folded), falling evenly to nothing at zero_semitones. Row 0 is the
// default, "normal", a singer's ear: a quarter tone off is heard as nearly
// right, a semitone as wrong. Full within 0.40, nothing from 1.65: a fall
// over 1.25 semitones is the narrowest in which 10 cents more of a steady
// error costs at most 800 points (10000 x 10 / 125), and ending it at 165
// cents rather than 175 keeps a semitone off near 5400, well under 6000.
struct ScoreLevel {
    float full_semitones;
    float zero_semitones;
    const char* name;
};
extern const ScoreLevel SCORE_LEVELS[];
extern const int SCORE_LEVEL_COUNT;
// Rows of the table by name.
constexpr int SCORE_LEVEL_NORMAL = 0;
constexpr int SCORE_LEVEL_EASY = 1;
constexpr int SCORE_LEVEL_HARD = 2;
// The row of a level's name, or -1.
int score_level_named(const char* name);

constexpr int SCORE_MAX = 10000;
constexpr int SCORE_NOTE_POINTS = 9000;  // shared by the notes' lengths
constexpr int SCORE_LINE_POINTS = 1000;  // shared by the lines, each by its notes' credit
// A note is lit (and counted hit) once this share of its length has been
// credited: more than half, so that a note held all through at half credit
// is not lit. Only what is shown: the points are the credited share itself.
constexpr double SCORE_HIT_SHARE = 0.6;
// A voice sample stands for the time to the next one, up to this long: a
// gap in the voice counts as unsung.
constexpr double SCORE_LONGEST_SAMPLE = 0.020;
// A note is credited over its length placed where the voice fits it best,
// up to this long before or after where it stands (in SCORE_SHIFTS steps):
// a singer a little early or late, which the ear does not mind, loses
// nothing, and a later one loses evenly. Placed, not stretched: a note sung
// all through at half credit earns half, whatever its neighbours.
constexpr double SCORE_GRACE_S = 0.050;
constexpr int SCORE_SHIFTS = 21;  // every 5 ms
// The pitch heard at a sample: the median of the voice's pitches within
// this long each side (in the same note, weighted by voicing). A vibrato
// is heard as its centre, a stray estimate in noise as nothing.
constexpr double SCORE_HEARD_S = 0.100;

// A reference note, in seconds of the song's own time (its length at 100% tempo), with its
// pitch as a MIDI number (fractional allowed) and the lyric line it belongs to (-1: none).
struct RefNote {
    double start;
    double end;
    float midi;
    int line;
};
// What was sung: the song time heard when it was sung, and the detector's
// estimate. midi is the pitch found (0: none), voicing how sure it is voice;
// a sample that leaves voicing below 0 is judged by voiced alone (1 or 0).
struct VoiceSample {
    double t;
    bool voiced;
    float midi;
    float voicing = -1.0f;
};

// Sung pitch moved by whole octaves to the nearest octave of the target.
float score_fold(float sung_midi, float target_midi);
// 0..1 credit of a sung pitch against a target (folded first), by the level.
float score_credit(float sung_midi, float target_midi, const ScoreLevel& level);
// 0..1: how much a sample counts as voice.
float score_voicing(const VoiceSample& sample);

// A voice sample waiting for the samples after it (its heard pitch needs them).
struct ScoreSung {
    VoiceSample sample;
    double step;  // the time it stands for (known once the next one comes)
};

// Running tally while a song plays (so the lane can light notes as they are hit).
struct ScoreTally {
    ScoreLevel level = {1.0f, 2.0f, ""};
    std::vector<RefNote> notes;
    std::vector<int> by_start;     // note indices in order of start
    // Seconds sung, weighted by credit, over each placing of each note:
    // note n placed k-th at [n * SCORE_SHIFTS + k].
    std::vector<double> credited;
    int line_count = 0;
    size_t first_open = 0;          // in by_start: no note before it takes the voice still to come
    std::vector<ScoreSung> recent;  // this pass's samples still needed, oldest first
    size_t settled = 0;             // in recent: the samples credited so far
};
void score_begin(ScoreTally* tally, const RefNote* notes, int note_count, int line_count,
                 const ScoreLevel& level);
// Voice samples in time order; each stands for the time up to the next one (at most
// 20 ms: a gap in the voice samples counts as unsung), and is credited once the samples
// SCORE_HEARD_S after it have come. A sample earlier than the one before it starts the
// count afresh from there (the song was started again).
void score_add(ScoreTally* tally, const VoiceSample& sample);
bool score_note_hit(const ScoreTally* tally, int note);  // hit so far

struct ScoreResult {
    int score = 0;         // 0..10000: 9000 for the notes, shared by length (a note counts
                           // by its credited share), 1000 for the lines, shared equally
                           // (a line counts by its notes' credited share)
    int notes_hit = 0;     // notes lit (SCORE_HIT_SHARE of their length)
    int notes_total = 0;   // notes with a length
    int lines_sung = 0;    // lines whose every note was lit
    int lines_total = 0;   // lines that have at least one reference note
};
// The last sample counts for as long as the one before it did. A song
// without lines gives all 10000 points to its notes; one without notes scores 0.
ScoreResult score_result(const ScoreTally* tally);
// A word for a score ("Superstar", ...): one table.
const char* score_word(int score);
