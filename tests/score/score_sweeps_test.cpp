// One song sung in many ways, through the real detector and the rules as a
// scored song runs them (tests/support/score_run.h), on a voice made here:
// steadily off pitch, late, under noise, each falling evenly (no 10 cents,
// 10 ms or 1 dB more costs over 800 points, and none gains); then singers
// and what is not a singer: the tune exact, breathy, an octave lower, out
// of tune, with a wide vibrato; silence, noise alone, and the speakers'
// tune as an echo canceller leaves it. bench/score_sweeps.cpp prints the
// same tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/score_run.h"
#include "support/voice_fixture.h"

namespace {

constexpr int RATE = 48000;
constexpr int MOST_STEP = 800;

const VoiceSong& song() {
    static const VoiceSong s = voice_song();
    return s;
}

int score_of(const std::vector<float>& mic, float floor_rms = 0) {
    return score_run(mic, song(), SCORE_LEVELS[SCORE_LEVEL_NORMAL], floor_rms).score;
}

std::vector<float> sung(const std::function<void(VoiceSinger&)>& change) {
    VoiceSinger singer;
    change(singer);
    return voice_sing(song(), singer);
}

const std::vector<float>& exact() {
    static const std::vector<float> x = sung([](VoiceSinger&) {});
    return x;
}

// Scores along a sweep never rise, and no step falls by more than MOST_STEP.
void expect_even_fall(const char* unit, double from, double step, const std::vector<int>& scores) {
    for (size_t i = 0; i < scores.size(); ++i) {
        std::printf("%8g %s: %5d\n", from + step * double(i), unit, scores[i]);
        if (i == 0) continue;
        SCOPED_TRACE(std::to_string(from + step * double(i)) + " " + unit);
        EXPECT_LE(scores[i], scores[i - 1]);
        EXPECT_LE(scores[i - 1] - scores[i], MOST_STEP);
    }
}

TEST(ScoreSweeps, SharpByUpTo200CentsFallsEvenly) {
    std::vector<int> scores;
    for (int cents = 0; cents <= 200; cents += 10)
        scores.push_back(score_of(sung([cents](VoiceSinger& s) { s.cents = cents; })));
    expect_even_fall("cents", 0, 10, scores);
    EXPECT_GE(scores[0], 8000);
    EXPECT_GE(scores[5], 8000) << "a quarter tone sharp";
    EXPECT_LE(scores[10], 6000) << "a semitone sharp";
    EXPECT_LE(scores[20], 300) << "a whole tone sharp";
}

TEST(ScoreSweeps, LateByUpTo300MsFallsEvenly) {
    std::vector<int> scores;
    for (int ms = 0; ms <= 300; ms += 10) {
        std::vector<float> late(exact().size() + size_t(RATE * 3 / 10), 0.0f);
        voice_mix(&late, exact(), 1, ms / 1000.0);
        scores.push_back(score_of(late));
    }
    expect_even_fall("ms", 0, 10, scores);
    EXPECT_GE(scores[0], 9500);
    EXPECT_GE(scores[2], scores[0] - 100) << "20 ms costs little";
    EXPECT_LT(scores[30], scores[0] - 1000) << "300 ms is heard";
}

TEST(ScoreSweeps, NoiseFromSixDbUnderToThreeOverFallsEvenly) {
    std::vector<int> scores;
    for (int db = -6; db <= 3; ++db) {
        std::vector<float> x = exact();
        voice_add_noise(&x, VoiceSinger{}.rms * voice_db(db));
        scores.push_back(score_of(x));
    }
    expect_even_fall("dB", -6, 1, scores);
    EXPECT_GE(scores[0], 9000) << "noise 6 dB under the voice";
    EXPECT_GE(scores[6], 6000) << "noise as loud as the voice";
}

TEST(ScoreSweeps, SingersAndWhatIsNoSinger) {
    auto noise_alone = [](double rms) {
        std::vector<float> x(size_t(song().seconds * RATE), 0.0f);
        voice_add_noise(&x, rms);
        return x;
    };
    // The speakers' tune, at the voice's level, reaching the microphone 6 dB
    // down and 30 ms late, then what a canceller leaves of it (the room
    // louder by gain_db).
    auto speakers = [](double left_db, double gain_db) {
        std::vector<float> tune = voice_sing(song(), voice_instrument(VoiceSinger{}.rms));
        std::vector<float> mic(tune.size(), 0.0f);
        voice_mix(&mic, tune, voice_db(-6 + gain_db + left_db), 0.030);
        return mic;
    };
    const int in_tune = score_of(exact());
    const float residue = float(VoiceSinger{}.rms * voice_db(-6 + 12 - 20));
    std::vector<float> over_residue = exact();
    voice_mix(&over_residue, speakers(-20, 12), 1, 0);
    struct Case {
        const char* name;
        std::function<int()> score;
        int least, most;
    };
    const Case cases[] = {
        {"the tune exact", [&] { return in_tune; }, 9500, 10000},
        {"breathy", [] { return score_of(sung([](VoiceSinger& s) { s.breath = 0.5; })); }, 9001, 10000},
        {"an octave lower", [] { return score_of(sung([](VoiceSinger& s) { s.semitones = -12; })); },
         in_tune * 95 / 100, 10000},
        {"a semitone flat", [] { return score_of(sung([](VoiceSinger& s) { s.semitones = -1; })); }, 0, 6000},
        {"three semitones sharp", [] { return score_of(sung([](VoiceSinger& s) { s.semitones = 3; })); }, 0, 3000},
        {"a vibrato of a semitone each way",
         [] { return score_of(sung([](VoiceSinger& s) { s.vibrato_cents = 100; })); }, in_tune * 95 / 100, 10000},
        {"silence", [] { return score_of(std::vector<float>(size_t(song().seconds * RATE), 0.0f)); }, 0, 300},
        {"noise alone", [&] { return score_of(noise_alone(0.1)); }, 0, 300},
        {"louder noise alone", [&] { return score_of(noise_alone(0.3)); }, 0, 300},
        {"the speakers' tune, 20 dB left", [&] { return score_of(speakers(-20, 0)); }, 0, 300},
        {"the speakers' tune, 25 dB left", [&] { return score_of(speakers(-25, 0)); }, 0, 300},
        {"20 dB left of a room 12 dB louder, against the level left",
         [&] { return score_of(speakers(-20, 12), residue); }, 0, 300},
        {"the tune exact over it, against the same", [&] { return score_of(over_residue, residue); }, 9500, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int score = c.score();
        std::printf("%-58s %5d\n", c.name, score);
        EXPECT_GE(score, c.least);
        EXPECT_LE(score, c.most);
    }
}

}  // namespace
