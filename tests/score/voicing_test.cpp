// How sure a window is voice: the grade from its clarity (as the voice's
// ratio to the noise) and its periodic part's level over the floor, and
// the voice sample a window makes for the rules.
#include "score/voicing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "score/pitch_detect.h"

namespace {

// The clarity of a periodic sound this many dB over the noise: S / (S + N).
float clarity_at(double db) {
    double ratio = std::pow(10.0, db / 10);
    return float(ratio / (1 + ratio));
}

TEST(Voicing, GradedByTheVoicesRatioToTheNoiseAndItsLevel) {
    const float LOUD = 0.1f;  // -20 dB of full scale
    struct Case {
        const char* name;
        float clarity, rms, floor_rms;
        float voicing;
    };
    const float quiet_db = 20 * std::log10(PITCH_MIN_RMS);
    auto rms_at = [](double db) { return float(std::pow(10.0, db / 20)); };
    const Case cases[] = {
        {"a pure tone", 1.0f, LOUD, 0, 1},
        {"the voice from 8 dB over the noise", clarity_at(VOICING_FULL_DB), LOUD, 0, 1},
        {"as loud as the noise, in the band", clarity_at(0), LOUD, 0, 0.5f},
        {"4 dB over", clarity_at(4), LOUD, 0, 0.75f},
        {"white noise's own peaks", clarity_at(VOICING_NONE_DB), LOUD, 0, 0},
        {"no peak at all", 0, LOUD, 0, 0},
        {"silence", 1.0f, 0, 0, 0},
        {"a pure tone at the detector's level", 1.0f, PITCH_MIN_RMS, 0, 0},
        {"3 dB over it", 1.0f, rms_at(quiet_db + 3), 0, 3 / VOICING_LOUD_DB},
        {"6 dB over it", 1.0f, rms_at(quiet_db + VOICING_LOUD_DB), 0, 1},
        {"half periodic, 6 dB over it: its periodic part 3 dB less", clarity_at(0),
         rms_at(quiet_db + VOICING_LOUD_DB), 0, 0.5f * (VOICING_LOUD_DB - 3) / VOICING_LOUD_DB},
        {"a floor under the detector's is the detector's", 1.0f, rms_at(quiet_db + 3), PITCH_MIN_RMS / 10,
         3 / VOICING_LOUD_DB},
        {"at a floor given", 1.0f, 0.02f, 0.02f, 0},
        {"3 dB over a floor given", 1.0f, 0.02f * rms_at(3), 0.02f, 3 / VOICING_LOUD_DB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(voicing_of(c.clarity, c.rms, c.floor_rms), c.voicing, 0.011);
    }
}

TEST(Voicing, AWindowMakesTheSampleTheRulesTake) {
    PitchEstimate clear;
    clear.voiced = true;
    clear.hz = clear.candidate_hz = 220;
    clear.midi = clear.candidate_midi = 57;
    clear.clarity = 0.95f;
    clear.rms = 0.1f;
    clear.voicing = voicing_of(clear.clarity, clear.rms);
    PitchEstimate drowned = clear;  // under the bar, its pitch still found
    drowned.voiced = false;
    drowned.hz = drowned.midi = 0;
    drowned.clarity = 0.7f;
    drowned.voicing = voicing_of(drowned.clarity, drowned.rms);
    PitchEstimate nothing;  // too quiet to look at
    nothing.rms = 0.001f;

    VoiceSample s = score_voice_sample(2.5, clear);
    EXPECT_EQ(s.t, 2.5);
    EXPECT_TRUE(s.voiced);
    EXPECT_EQ(s.midi, 57);
    EXPECT_EQ(s.voicing, 1);
    s = score_voice_sample(2.5, drowned);
    EXPECT_FALSE(s.voiced);
    EXPECT_EQ(s.midi, 57);
    EXPECT_NEAR(s.voicing, drowned.voicing, 1e-6);
    EXPECT_GT(s.voicing, 0.5f);
    EXPECT_LT(s.voicing, 1.0f);
    s = score_voice_sample(2.5, nothing);
    EXPECT_EQ(s.midi, 0);
    EXPECT_EQ(score_voicing(s), 0);
    // A floor given judges the level against it: a voice 3 dB over what
    // an echo canceller leaves, against one far over it.
    EXPECT_NEAR(score_voice_sample(2.5, clear, 0.07f).voicing, voicing_of(0.95f, 0.1f, 0.07f), 1e-6);
    EXPECT_LT(score_voice_sample(2.5, clear, 0.07f).voicing, 0.6f);
    EXPECT_EQ(score_voice_sample(2.5, clear, 0.001f).voicing, 1);
}

}  // namespace
