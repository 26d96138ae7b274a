// How sure a window is voice: the grade from its clarity (as the voice's
// ratio to the noise) and its periodic part's level over the floor.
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
        {"5 dB over it", 1.0f, rms_at(quiet_db + 5), 0, 0.5f},
        {"10 dB over it", 1.0f, rms_at(quiet_db + VOICING_LOUD_DB), 0, 1},
        {"half periodic, 10 dB over it: its periodic part 3 dB less", clarity_at(0),
         rms_at(quiet_db + VOICING_LOUD_DB), 0, 0.5f * 0.7f},
        {"a floor under the detector's is the detector's", 1.0f, rms_at(quiet_db + 5), PITCH_MIN_RMS / 10, 0.5f},
        {"at a floor given", 1.0f, 0.02f, 0.02f, 0},
        {"5 dB over a floor given", 1.0f, 0.02f * rms_at(5), 0.02f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(voicing_of(c.clarity, c.rms, c.floor_rms), c.voicing, 0.011);
    }
}

}  // namespace
