// The scoring rules: the tolerance, octaves folded, the points of notes by
// length and of lines sung throughout, notes lit as they are hit, gaps in
// the voice, and the words.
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

TEST(ScoreRules, FoldAndCreditByTheLevelsTable) {
    struct Case {
        float sung, target;
        float folded, credit;
    };
    const Case cases[] = {
        {60, 60, 60, 1},         {61, 60, 61, 1},      {59, 60, 59, 1},
        {61.5f, 60, 61.5f, 0.5f}, {58.5f, 60, 58.5f, 0.5f}, {62, 60, 62, 0},
        {63, 60, 63, 0},         {48, 60, 60, 1},      {36.5f, 60, 60.5f, 1},
        {73.5f, 60, 61.5f, 0.5f}, {66.2f, 60, 54.2f, 0}, {53.9f, 60, 65.9f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sung) + " against " + std::to_string(c.target));
        EXPECT_NEAR(score_fold(c.sung, c.target), c.folded, 1e-4);
        EXPECT_NEAR(score_credit(c.sung, c.target, NORMAL), c.credit, 1e-4);
    }
    // The default row is the one the rules name; the others are easier or
    // harder at every distance.
    EXPECT_EQ(NORMAL.full_semitones, 1.0f);
    EXPECT_EQ(NORMAL.zero_semitones, 2.0f);
    ASSERT_GE(SCORE_LEVEL_COUNT, 2);
    for (int l = 1; l < SCORE_LEVEL_COUNT; ++l) {
        const ScoreLevel& level = SCORE_LEVELS[l];
        SCOPED_TRACE(level.name);
        bool easier = level.zero_semitones > NORMAL.zero_semitones;
        for (float off = 0.25f; off < 4; off += 0.25f) {
            float a = score_credit(60 + off, 60, level), b = score_credit(60 + off, 60, NORMAL);
            EXPECT_TRUE(easier ? a >= b : a <= b) << off;
        }
        EXPECT_NE(score_credit(60 + 1.75f, 60, level), score_credit(60 + 1.75f, 60, NORMAL));
    }
}

TEST(ScoreRules, SongsSungInManyWays) {
    struct Case {
        const char* name;
        Voice voice;
        int score, notes_hit, lines_sung;
    };
    const Case cases[] = {
        {"in tune", singing(0), 10000, 5, 2},
        {"a semitone off", singing(1), 10000, 5, 2},
        {"a semitone and a half off", singing(-1.5f), 4500, 0, 0},
        {"two semitones off", singing(2), 0, 0, 0},
        {"three off", singing(3), 0, 0, 0},
        {"an octave down", singing(-12), 10000, 5, 2},
        {"two octaves up, a little flat", singing(23.5f), 10000, 5, 2},
        {"the first two fifths of each note", singing(0, 0.4), 3600, 0, 0},
        {"four fifths of each note", singing(0, 0.8), 7200 + 1000, 5, 2},
        {"silence", [](double t) { return VoiceSample{t, false, 0}; }, 0, 0, 0},
        {"the right pitch between the notes only",
         [](double t) { return VoiceSample{t, !note_at(t), 64}; }, 0, 0, 0},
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

TEST(ScoreRules, NotesCountByLengthAndLinesWhenSungThroughout) {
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
    // throughout, though most of its length is.
    Voice but_one = [](double t) {
        const RefNote* n = note_at(t);
        bool in = n && n->midi != 62;
        return VoiceSample{t, in, in ? n->midi : 0.0f};
    };
    tally = sing(SONG, 2, but_one);
    r = score_result(&tally);
    EXPECT_EQ(r.score, std::lround(9000 * 3.0 / 3.25 + 1000 * 0.5));
    EXPECT_EQ(r.lines_sung, 1);
    // Lines without notes count for nothing; a song without lines gives all
    // the points to its notes.
    tally = sing(SONG, 5, singing(0));
    EXPECT_EQ(score_result(&tally).lines_total, 2);
    EXPECT_EQ(score_result(&tally).score, 10000);
    std::vector<RefNote> unlined = SONG;
    for (RefNote& n : unlined) n.line = -1;
    tally = sing(unlined, 0, singing(0, 0.8));
    r = score_result(&tally);
    EXPECT_EQ(r.lines_total, 0);
    EXPECT_EQ(r.score, 8000);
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
    // Lit once 60% of it was sung, well before its end.
    EXPECT_NEAR(lit_at * STEP, 1.75 + 0.6, 0.015);
    EXPECT_TRUE(score_note_hit(&tally, 0));
    EXPECT_FALSE(score_note_hit(&tally, -1));
    EXPECT_FALSE(score_note_hit(&tally, 5));
}

TEST(ScoreRules, GapsInTheVoiceAndTimeGoingBack) {
    // Samples 50 ms apart stand for 20 ms each: two fifths of every note.
    ScoreTally tally = sing(SONG, 2, singing(0), NORMAL, 0.050);
    ScoreResult r = score_result(&tally);
    EXPECT_NEAR(r.score, 9000 * 0.4, 20);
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
        EXPECT_EQ(r.score, std::lround(9000 * 0.5 / 3.25)) << "pass " << pass;
        EXPECT_EQ(r.notes_hit, 1);
    }
    // Notes handed over out of order are scored the same.
    std::vector<RefNote> shuffled = {SONG[3], SONG[0], SONG[4], SONG[2], SONG[1]};
    ScoreTally out_of_order = sing(shuffled, 2, singing(0, 0.8));
    EXPECT_EQ(score_result(&out_of_order).score, 8200);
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
