// The scoring rules on voice samples made here: the tolerance, octaves
// folded, the points of notes by their credited share and of lines by
// their notes', graded voicing, the pitch heard around a sample (a vibrato
// as its centre, a stray estimate as nothing), a singer a little early or
// late, notes lit as they are hit, gaps in the voice, and the words.
#include "score/score_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

const ScoreLevel& NORMAL = SCORE_LEVELS[0];
constexpr double STEP = 0.010;  // the detector's 10 ms

// Two lines: three notes of different lengths, then two; a rest between.
const std::vector<RefNote> SONG = {
    {1.00, 1.50, 60, 0}, {1.50, 1.75, 62, 0}, {1.75, 2.75, 64, 0},
    {3.50, 4.00, 67, 1}, {4.00, 5.00, 65, 1},
};

using Voice = std::function<VoiceSample(double t)>;

// The voice sampled every step from the song's start to a little past its end.
ScoreTally sing(const std::vector<RefNote>& notes, int lines, const Voice& voice,
                const ScoreLevel& level = NORMAL, double step = STEP) {
    ScoreTally tally;
    score_begin(&tally, notes.data(), int(notes.size()), lines, level);
    for (int i = 0; i * step <= 5.5; ++i) score_add(&tally, voice(i * step));
    return tally;
}

// The note sounding at t, or none.
const RefNote* note_at(double t) {
    for (const RefNote& n : SONG)
        if (t >= n.start - 1e-9 && t < n.end - 1e-9) return &n;
    return nullptr;
}

// Each note sung `off` semitones from its pitch over the share of it from its start.
Voice singing(float off, double share = 1.0) {
    return [=](double t) {
        const RefNote* n = note_at(t);
        bool in = n && t < n->start + share * (n->end - n->start) - 1e-9;
        return VoiceSample{t, in, in ? n->midi + off : 0.0f};
    };
}

// The same voice, graded as this sure it is voice.
Voice voiced(const Voice& voice, float voicing) {
    return [=](double t) {
        VoiceSample s = voice(t);
        s.voicing = s.voiced ? voicing : 0.0f;
        return s;
    };
}

TEST(ScoreRules, FoldAndCreditByTheLevelsTable) {
    struct Case {
        float sung, target;
        float folded, credit;
    };
    // Full within 0.40, nothing from 1.65, evenly between: half at 1.025.
    const Case cases[] = {
        {60, 60, 60, 1},          {60.4f, 60, 60.4f, 1},     {59.6f, 60, 59.6f, 1},
        {61.025f, 60, 61.025f, 0.5f}, {58.975f, 60, 58.975f, 0.5f}, {61, 60, 61, 0.65f / 1.25f},
        {61.65f, 60, 61.65f, 0},  {63, 60, 63, 0},           {48, 60, 60, 1},
        {36.2f, 60, 60.2f, 1},    {73.025f, 60, 61.025f, 0.5f}, {66.2f, 60, 54.2f, 0},
        {53.9f, 60, 65.9f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sung) + " against " + std::to_string(c.target));
        EXPECT_NEAR(score_fold(c.sung, c.target), c.folded, 1e-4);
        EXPECT_NEAR(score_credit(c.sung, c.target, NORMAL), c.credit, 1e-4);
    }
    // The rows by name: normal first, easy as the rules were (a semitone
    // full, nothing at two), hard a quarter tone / a semitone; easier or
    // harder than normal at every distance.
    struct Row {
        const char* name;
        float full, zero;
    };
    for (Row row : {Row{"normal", 0.40f, 1.65f}, Row{"easy", 1.0f, 2.0f}, Row{"hard", 0.25f, 1.0f}}) {
        SCOPED_TRACE(row.name);
        int at = score_level_named(row.name);
        ASSERT_GE(at, 0);
        EXPECT_EQ(SCORE_LEVELS[at].full_semitones, row.full);
        EXPECT_EQ(SCORE_LEVELS[at].zero_semitones, row.zero);
        for (float off = 0.05f; off < 4; off += 0.05f) {
            float a = score_credit(60 + off, 60, SCORE_LEVELS[at]), b = score_credit(60 + off, 60, NORMAL);
            EXPECT_TRUE(at == SCORE_LEVEL_EASY ? a >= b : at == SCORE_LEVEL_HARD ? a <= b : a == b) << off;
        }
    }
    EXPECT_EQ(score_level_named("normal"), SCORE_LEVEL_NORMAL);
    EXPECT_EQ(score_level_named("Normal"), -1);
    EXPECT_EQ(score_level_named(nullptr), -1);
    EXPECT_EQ(SCORE_LEVEL_COUNT, 3);
}

TEST(ScoreRules, HowMuchASampleCountsAsVoice) {
    struct Case {
        VoiceSample sample;
        float voicing;
    };
    const Case cases[] = {
        {{1, true, 60}, 1},           // judged by the bar alone
        {{1, false, 60}, 0},
        {{1, false, 60, 0.4f}, 0.4f},  // graded
        {{1, true, 60, 0.7f}, 0.7f},
        {{1, false, 60, 2.0f}, 1},
        {{1, true, 0, 0.9f}, 0},       // no pitch found: nothing to judge
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(score_voicing(c.sample), c.voicing);
}

TEST(ScoreRules, SongsSungInManyWays) {
    struct Case {
        const char* name;
        Voice voice;
        int score, notes_hit, lines_sung;
    };
    const int SEMITONE = int(std::lround(10000 * 0.65 / 1.25));
    const Case cases[] = {
        {"in tune", singing(0), 10000, 5, 2},
        {"0.3 semitones off", singing(0.3f), 10000, 5, 2},
        {"a semitone off", singing(1), SEMITONE, 0, 0},
        {"a semitone off, down", singing(-1), SEMITONE, 0, 0},
        {"1.65 off", singing(1.65f), 0, 0, 0},
        {"three off", singing(3), 0, 0, 0},
        {"an octave down", singing(-12), 10000, 5, 2},
        {"two octaves up, a little flat", singing(23.8f), 10000, 5, 2},
        {"the first two fifths of each note", singing(0, 0.4), 4000, 0, 0},
        {"four fifths of each note", singing(0, 0.8), 8000, 5, 2},
        {"half sure it is voice", voiced(singing(0), 0.5f), 5000, 0, 0},
        {"silence", [](double t) { return VoiceSample{t, false, 0}; }, 0, 0, 0},
        {"the right pitch away from the notes only",
         [](double t) {
             bool away = !note_at(t - 0.1) && !note_at(t) && !note_at(t + 0.1);
             return VoiceSample{t, away, 64};
         },
         0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScoreTally tally = sing(SONG, 2, c.voice);
        ScoreResult r = score_result(&tally);
        EXPECT_EQ(r.score, c.score);
        EXPECT_EQ(r.notes_hit, c.notes_hit);
        EXPECT_EQ(r.notes_total, 5);
        EXPECT_EQ(r.lines_sung, c.lines_sung);
        EXPECT_EQ(r.lines_total, 2);
    }
}

TEST(ScoreRules, NotesCountByTheirShareAndLinesByTheirNotes) {
    // Only the second line: its 1.5 s of the song's 3.25 s of notes, and one
    // line of two.
    Voice second_line = [](double t) {
        const RefNote* n = note_at(t);
        bool in = n && n->line == 1;
        return VoiceSample{t, in, in ? n->midi : 0.0f};
    };
    ScoreTally tally = sing(SONG, 2, second_line);
    ScoreResult r = score_result(&tally);
    EXPECT_EQ(r.score, std::lround(9000 * 1.5 / 3.25 + 1000 * 0.5));
    EXPECT_EQ(r.notes_hit, 2);
    EXPECT_EQ(r.lines_sung, 1);
    // Every note but the short one of the first line: that line is not sung
    // throughout, and still earns the share its notes were sung.
    Voice but_one = [](double t) {
        const RefNote* n = note_at(t);
        bool in = n && n->midi != 62;
        return VoiceSample{t, in, in ? n->midi : 0.0f};
    };
    tally = sing(SONG, 2, but_one);
    r = score_result(&tally);
    EXPECT_EQ(r.score, std::lround(9000 * 3.0 / 3.25 + 1000 * (1.5 / 1.75 + 1) / 2));
    EXPECT_EQ(r.lines_sung, 1);
    // No share of a note is a mark: 59% and 61% of every note sung are 2%
    // apart (give or take the samples' 10 ms).
    tally = sing(SONG, 2, singing(0, 0.59));
    int under = score_result(&tally).score;
    tally = sing(SONG, 2, singing(0, 0.61));
    int over = score_result(&tally).score;
    EXPECT_NEAR(under, 5900, 60);
    EXPECT_NEAR(over, 6100, 60);
    EXPECT_NEAR(over - under, 200, 30);
    // Lines without notes count for nothing; a song without lines gives all
    // the points to its notes.
    tally = sing(SONG, 5, singing(0));
    EXPECT_EQ(score_result(&tally).lines_total, 2);
    EXPECT_EQ(score_result(&tally).score, 10000);
    std::vector<RefNote> unlined = SONG;
    for (RefNote& n : unlined) n.line = -1;
    tally = sing(unlined, 0, singing(0, 0.7));
    r = score_result(&tally);
    EXPECT_EQ(r.lines_total, 0);
    EXPECT_NEAR(r.score, 7000, 30);
}

TEST(ScoreRules, ThePitchHeardIsTheVoicesAroundTheSample) {
    // A vibrato of a semitone each way at 5.5 Hz is heard as its centre;
    // every tenth estimate a fifth up (a detector's slip in noise) costs
    // nothing; the same slips all together for a fifth of a second in the
    // long note cost that fifth of a second.
    struct Case {
        const char* name;
        Voice voice;
        int least, most;
    };
    const Case cases[] = {
        {"vibrato of a semitone",
         [](double t) {
             VoiceSample s = singing(0)(t);
             if (s.voiced) s.midi += float(std::sin(2 * M_PI * 5.5 * t));
             return s;
         },
         9500, 10000},
        {"every tenth a fifth up",
         [](double t) {
             VoiceSample s = singing(0)(t);
             if (s.voiced && std::lround(t / STEP) % 10 == 0) s.midi += 7;
             return s;
         },
         10000, 10000},
        {"a fifth up for 0.2 s",
         [](double t) {
             VoiceSample s = singing(0)(t);
             if (s.voiced && t >= 2.0 && t < 2.2) s.midi += 7;
             return s;
         },
         std::lround(10000 - 9000 * 0.2 / 3.25 - 1000 * 0.2 / 1.75 / 2) - 20,
         std::lround(10000 - 9000 * 0.2 / 3.25 - 1000 * 0.2 / 1.75 / 2) + 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScoreTally tally = sing(SONG, 2, c.voice);
        int score = score_result(&tally).score;
        EXPECT_GE(score, c.least);
        EXPECT_LE(score, c.most);
    }
}

TEST(ScoreRules, ALittleEarlyOrLateCostsNothingThenEvenly) {
    // Sung late (or early) by the shift: nothing lost within the grace, then
    // about the share of each note the shift takes, the same each 10 ms.
    auto shifted = [](double by) {
        return [by](double t) {
            VoiceSample s = singing(0)(t - by);
            s.t = t;
            return s;
        };
    };
    for (double by : {-SCORE_GRACE_S, -0.02, 0.0, 0.03, SCORE_GRACE_S}) {
        ScoreTally tally = sing(SONG, 2, shifted(by));
        EXPECT_EQ(score_result(&tally).score, 10000) << by;
    }
    int before = 10000, first_step = 0;
    for (int ms = 60; ms <= 200; ms += 10) {
        ScoreTally tally = sing(SONG, 2, shifted(ms / 1000.0));
        int score = score_result(&tally).score;
        int step = before - score;
        SCOPED_TRACE(std::to_string(ms) + " ms late: " + std::to_string(score));
        EXPECT_GT(step, 0);
        if (first_step == 0) first_step = step;
        EXPECT_LE(step, 2 * first_step);
        before = score;
    }
    EXPECT_LT(before, 8000);
}

TEST(ScoreRules, NotesLightAsTheyAreHit) {
    ScoreTally tally;
    score_begin(&tally, SONG.data(), int(SONG.size()), 2, NORMAL);
    Voice voice = singing(0);
    int lit_at = -1;  // the step the 1 s note (1.75..2.75) was lit at
    for (int i = 0; i * STEP <= 3.0; ++i) {
        score_add(&tally, voice(i * STEP));
        if (lit_at < 0 && score_note_hit(&tally, 2)) lit_at = i;
        EXPECT_FALSE(score_note_hit(&tally, 3));  // not reached yet
    }
    // Lit once 60% of it was sung, well before its end: as soon as the
    // voice around that sample is heard, the glide into it taken as sung.
    EXPECT_GE(lit_at * STEP, 1.75 + 0.6 - SCORE_GRACE_S);
    EXPECT_LE(lit_at * STEP, 1.75 + 0.6 + SCORE_HEARD_S + 0.015);
    EXPECT_TRUE(score_note_hit(&tally, 0));
    EXPECT_FALSE(score_note_hit(&tally, -1));
    EXPECT_FALSE(score_note_hit(&tally, 5));
}

TEST(ScoreRules, GapsInTheVoiceAndTimeGoingBack) {
    // Samples 50 ms apart stand for 20 ms each: two fifths of every note.
    ScoreTally tally = sing(SONG, 2, singing(0), NORMAL, 0.050);
    ScoreResult r = score_result(&tally);
    EXPECT_NEAR(r.score, 10000 * 0.4, 20);
    EXPECT_EQ(r.notes_hit, 0);
    // The song started again from the top after two silent seconds: the
    // notes it passed are sung now.
    Voice voice = singing(0);
    ScoreTally again;
    score_begin(&again, SONG.data(), int(SONG.size()), 2, NORMAL);
    for (int i = 0; i * STEP <= 2.0; ++i) score_add(&again, {i * STEP, false, 0});
    for (int i = 0; i * STEP <= 5.5; ++i) score_add(&again, voice(i * STEP));
    r = score_result(&again);
    EXPECT_EQ(r.score, 10000);
    EXPECT_EQ(r.notes_hit, 5);
    // The first note sung once, then again: it counts once. The last
    // sample, at 1.49 s, counts for its 10 ms like the ones before it.
    ScoreTally twice;
    score_begin(&twice, SONG.data(), int(SONG.size()), 2, NORMAL);
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 100; i < 150; ++i) score_add(&twice, voice(i * STEP));
        r = score_result(&twice);
        EXPECT_EQ(r.score, std::lround(9000 * 0.5 / 3.25 + 1000 * 0.5 / 1.75 / 2)) << "pass " << pass;
        EXPECT_EQ(r.notes_hit, 1);
    }
    // Notes handed over out of order are scored the same.
    std::vector<RefNote> shuffled = {SONG[3], SONG[0], SONG[4], SONG[2], SONG[1]};
    ScoreTally out_of_order = sing(shuffled, 2, singing(0, 0.8));
    EXPECT_EQ(score_result(&out_of_order).score, 8000);
    // A long song keeps only the samples it still needs.
    ScoreTally long_song;
    score_begin(&long_song, SONG.data(), int(SONG.size()), 2, NORMAL);
    for (int i = 0; i < 100000; ++i) score_add(&long_song, voice(i * STEP));
    EXPECT_LT(long_song.recent.size(), 600u);
    EXPECT_EQ(score_result(&long_song).score, 10000);
}

TEST(ScoreRules, AnEmptySongScoresNothing) {
    ScoreTally tally = sing({}, 0, singing(0));
    ScoreResult r = score_result(&tally);
    EXPECT_EQ(r.score, 0);
    EXPECT_EQ(r.notes_total, 0);
    EXPECT_EQ(r.lines_total, 0);
    // Notes of no length are no notes.
    std::vector<RefNote> empty_notes = {{1.0, 1.0, 60, 0}, {2.0, 1.5, 62, 0}};
    tally = sing(empty_notes, 1, [](double t) { return VoiceSample{t, true, 60}; });
    r = score_result(&tally);
    EXPECT_EQ(r.score, 0);
    EXPECT_EQ(r.notes_total, 0);
    EXPECT_EQ(r.lines_total, 0);
    EXPECT_FALSE(score_note_hit(&tally, 0));
}

TEST(ScoreRules, AWordForEveryScore) {
    EXPECT_STREQ(score_word(10000), "Superstar");
    EXPECT_STREQ(score_word(9000), "Superstar");
    // Falling scores never climb to a better word, and every score has one.
    const char* words[] = {"Superstar", "Lead singer", "Rising star", "Good voice",
                           "Hopeful",   "Shower singer", "Warming up"};
    int rank = 0;
    for (int s = 10000; s >= -10; s -= 10) {
        const char* w = score_word(s);
        ASSERT_NE(w, nullptr);
        while (rank < 7 && std::string(words[rank]) != w) ++rank;
        ASSERT_LT(rank, 7) << s << ": " << w;
    }
    EXPECT_STREQ(score_word(0), "Warming up");
    EXPECT_STRNE(score_word(8999), score_word(9000));
}

}  // namespace
