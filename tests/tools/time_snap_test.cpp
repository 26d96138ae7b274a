// How cantovo-time chooses: lines onto notes, the tap delay, and phrase
// starts from a melody, on small hand-made cases.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lyric_clock.h"
#include "onsets.h"
#include "phrases.h"
#include "snap.h"

namespace {

// Onsets at whole ticks, so that a line's time and its tick agree.
std::vector<SnapOnset> onsets_at(const std::vector<uint32_t>& ticks,
                                 const std::vector<double>& phrase_start = {}) {
    std::vector<SnapOnset> onsets;
    for (size_t i = 0; i < ticks.size(); ++i)
        onsets.push_back(
            {lyt_ms_of_tick(ticks[i]), ticks[i], i < phrase_start.size() ? phrase_start[i] : 0.0});
    return onsets;
}

std::vector<SnapLine> lines_at(const std::vector<uint32_t>& ticks) {
    std::vector<SnapLine> lines;
    for (uint32_t t : ticks) lines.push_back({lyt_ms_of_tick(t), t});
    return lines;
}

struct SnapCase {
    const char* name;
    std::vector<uint32_t> onsets;
    std::vector<double> phrase_start;
    std::vector<uint32_t> lines;
    double window_ms;
    std::vector<int> chosen;
};

TEST(TimeSnapTest, LinesGoToTheNearestNoteInReachInOrderOneEach) {
    // A tick is 54.9 ms; 300 ms is 5.46 ticks.
    const std::vector<SnapCase> cases = {
        {"each line to its nearest note", {20, 40, 60}, {}, {21, 38, 63}, 300, {0, 1, 2}},
        {"a line with no note in reach is kept", {20, 40}, {}, {20, 30}, 300, {0, -1}},
        {"the window decides what is in reach", {20, 40}, {}, {20, 30}, 600, {0, 1}},
        {"two lines never take one note", {20, 40}, {}, {20, 21}, 300, {0, -1}},
        {"the second of two close lines takes the next note", {20, 24}, {}, {20, 21}, 300, {0, 1}},
        {"of two lines after one note, the nearer takes it", {20, 30}, {}, {29, 30}, 300, {-1, 1}},
        {"the order is kept: a later line takes no earlier note",
         {20, 30},
         {},
         {31, 32},
         300,
         {1, -1}},
        {"a line kept in place stays in order with the next",
         {20, 24},
         {},
         {20, 21, 22},
         300,
         {0, -1, 1}},
        {"lines that share a stamp take the notes around it",
         {18, 20, 22},
         {},
         {20, 20, 20},
         300,
         {0, 1, 2}},
        {"the best for all lines, not the first line alone", {20, 23}, {}, {22, 24}, 300, {0, 1}},
        // Three ticks late from a phrase start, one tick short of the note
        // after it: the phrase start wins; without it, the nearer note.
        {"a phrase start counts nearer", {20, 24}, {1.0, 0.0}, {23}, 300, {0}},
        {"without a phrase start the nearer note wins", {20, 24}, {0.0, 0.0}, {23}, 300, {1}},
        {"no notes at all", {}, {}, {5, 9}, 300, {-1, -1}},
        {"no lines at all", {20}, {}, {}, 300, {}},
    };
    for (const SnapCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(time_snap(lines_at(c.lines), onsets_at(c.onsets, c.phrase_start), c.window_ms),
                  c.chosen);
    }
}

struct DelayCase {
    const char* name;
    std::vector<uint32_t> onsets;
    std::vector<uint32_t> lines;
    double window_ms;
    int delay_ticks;
    size_t used;
};

TEST(TimeSnapTest, TheTapDelayIsTheMedianDistanceToTheNotes) {
    // Phrases 40 ticks apart; every other one starts with a short note, 4
    // ticks (220 ms) before the next.
    std::vector<uint32_t> pairs, starts;
    for (uint32_t t = 20; t < 420; t += 40) {
        pairs.push_back(t);
        if (t % 80 == 20) pairs.push_back(t + 4);
        starts.push_back(t);
    }
    auto moved = [&](int by, std::vector<int> jitter = {0}) {
        std::vector<uint32_t> lines;
        for (size_t i = 0; i < starts.size(); ++i)
            lines.push_back(static_cast<uint32_t>(static_cast<int>(starts[i]) + by +
                                                  jitter[i % jitter.size()]));
        return lines;
    };
    const std::vector<DelayCase> cases = {
        {"on the notes", pairs, moved(0), 300, 0, starts.size()},
        {"three ticks late", pairs, moved(3), 300, 3, starts.size()},
        {"late about as long as the short notes that start phrases", pairs, moved(5), 300, 5,
         starts.size()},
        {"late with jitter either way", pairs, moved(3, {0, 1, -1, 1, -1}), 300, 3, starts.size()},
        {"early", pairs, moved(-2), 300, -2, starts.size()},
        {"nothing within the window", {20, 21}, {200, 300}, 300, 0, 0},
    };
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> line_ms;
        for (uint32_t t : c.lines) line_ms.push_back(lyt_ms_of_tick(t));
        TapDelay d = time_tap_delay(line_ms, onsets_at(c.onsets), c.window_ms);
        EXPECT_EQ(d.lines_used, c.used);
        EXPECT_NEAR(d.ms, c.delay_ticks * lyt_ms_of_tick(1), 1e-6);
    }
}

// A melody at 44000 Hz, 880 frames a tick (125 BPM), speed 6: notes of
// rows rows each starting at row first, a rest of rest rows after each
// phrase.
struct Melody {
    std::vector<TimeOnset> onsets;
    int row = 0;
    void note(int rows, bool rest_after = false, int rest_rows = 0) {
        TimeOnset o;
        o.frame = static_cast<uint64_t>(row) * 6 * 880;
        o.row = row % 64;
        o.pos = row / 64;
        o.speed = 6;
        o.tick = lyt_tick_at_or_after_frame(o.frame, 44000);
        // Sounds to the last tick of its rows, as a tune with cut notes.
        o.end_frame = o.frame + static_cast<uint64_t>(rows * 6 - 1) * 880;
        onsets.push_back(o);
        row += rows + (rest_after ? rest_rows : 0);
    }
};

TEST(TimePhrasesTest, TheEvidenceOfAPhraseStart) {
    Melody m;
    m.note(4);
    m.note(4, true, 8);  // a rest of two notes' length
    m.note(8);           // a long note
    m.note(4);
    m.note(2);
    m.note(4);  // on row 30: only every 2nd
    std::vector<PhraseEvidence> e = time_phrase_evidence(m.onsets);
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0].rest_before, 1);  // the tune starts
    EXPECT_EQ(e[0].long_before, 1);
    EXPECT_EQ(e[1].rest_before, 0);  // the cut of a tick is no rest
    EXPECT_EQ(e[1].long_before, 0);
    EXPECT_EQ(e[2].rest_before, 1);
    EXPECT_EQ(e[2].long_before, 1);
    EXPECT_EQ(e[3].long_before, 1);  // after the long note
    EXPECT_EQ(e[3].rest_before, 0);
    EXPECT_EQ(e[4].long_before, 0);
    EXPECT_EQ(e[4].rest_before, 0);
    const double strong[] = {1, 0.5, 1, 0.75, 0.5, 0.25};
    for (size_t i = 0; i < e.size(); ++i) EXPECT_EQ(e[i].strong_row, strong[i]) << i;
    // A beat alone says little that a line starts there; a bar line says it.
    EXPECT_EQ(time_phrase_start(e[4]), 0.25);
    EXPECT_EQ(time_phrase_start(e[5]), 0.0625);
    EXPECT_EQ(time_phrase_start(e[2]), 1);
}

TEST(TimePhrasesTest, LinesStartAfterRestsAndLongNotesWithEvenLengths) {
    // Four phrases of four notes; the second and the fourth follow a rest,
    // the third a long note. A fifth group of notes runs on without a break.
    Melody m;
    std::vector<size_t> phrase_starts;
    for (int phrase = 0; phrase < 4; ++phrase) {
        phrase_starts.push_back(m.onsets.size());
        m.note(4);
        m.note(4);
        m.note(4);
        if (phrase == 1)
            m.note(12);
        else
            m.note(4, true, 8);
    }
    EXPECT_EQ(time_choose_phrases(m.onsets, 4), phrase_starts);
    // Two lines over the same notes: half of them each.
    EXPECT_EQ(time_choose_phrases(m.onsets, 2), (std::vector<size_t>{0, 8}));
    // As many lines as notes: every note starts one.
    std::vector<size_t> all;
    for (size_t i = 0; i < m.onsets.size(); ++i) all.push_back(i);
    EXPECT_EQ(time_choose_phrases(m.onsets, m.onsets.size()), all);
    EXPECT_TRUE(time_choose_phrases(m.onsets, m.onsets.size() + 1).empty());
    EXPECT_TRUE(time_choose_phrases(m.onsets, 0).empty());
}

TEST(TimePhrasesTest, TheMedianOfEvenAndOddCounts) {
    EXPECT_EQ(time_median({}), 0);
    EXPECT_EQ(time_median({5}), 5);
    EXPECT_EQ(time_median({9, 1, 5}), 5);
    EXPECT_EQ(time_median({9, 1, 5, 3}), 4);
}

}  // namespace
