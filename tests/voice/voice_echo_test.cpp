// The echo presets by their impulse responses: off passes the voice as it
// is (times the level), each preset's first reflection, its decay time and
// its tail, the hall's repeats, and a tail that ends in true zeros.
#include "voice/voice_echo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/tone_fixture.h"
#include "voice/voice_signals.h"

namespace {

constexpr int RATE = 48000;

std::vector<float> impulse_response(VoiceEchoPreset preset, double seconds, float level = 1) {
    VoiceEcho e;
    voice_echo_init(&e, RATE);
    voice_echo_set(&e, preset);
    e.level = level;
    std::vector<float> x(static_cast<size_t>(seconds * RATE), 0.0f);
    x[0] = 1;
    // In blocks of 5 ms, as the voice comes.
    for (size_t at = 0; at < x.size(); at += 240)
        voice_echo_process(&e, x.data() + at, x.data() + at, static_cast<int>(std::min<size_t>(240, x.size() - at)), level);
    return x;
}

// Seconds to fall by 60 dB, from the slope of the backward-integrated
// energy between -5 and -25 dB.
double decay_seconds(const std::vector<float>& ir) {
    std::vector<double> left(ir.size() + 1, 0.0);
    for (size_t i = ir.size(); i-- > 0;) left[i] = left[i + 1] + double(ir[i]) * ir[i];
    size_t at5 = 0, at25 = 0;
    for (size_t i = 0; i < ir.size(); ++i) {
        double db = 10 * std::log10(left[i] / left[0] + 1e-300);
        if (!at5 && db <= -5) at5 = i;
        if (!at25 && db <= -25) at25 = i;
    }
    return 3.0 * static_cast<double>(at25 - at5) / RATE;
}


}  // namespace

TEST(VoiceEcho, OffIsTheVoiceTimesTheLevel) {
    std::vector<float> voice = tone_render(tone_voice(220, RATE, RATE));
    for (float level : {0.0f, 0.5f, 1.0f, 2.0f}) {
        VoiceEcho e;
        voice_echo_init(&e, RATE);
        e.level = level;
        std::vector<float> out(voice.size());
        voice_echo_process(&e, voice.data(), out.data(), static_cast<int>(voice.size()), level);
        for (size_t i = 0; i < voice.size(); ++i) ASSERT_EQ(out[i], voice[i] * level) << "level " << level << " at " << i;
    }
}

TEST(VoiceEcho, EachPresetHasItsFirstReflectionDecayAndTail) {
    struct Case {
        VoiceEchoPreset preset;
        int first_reflection;      // samples after the voice
        float reflection;          // its strength
        double decay_lo, decay_hi; // seconds to -60 dB
        double tail_from;          // seconds: the energy after it ...
        double tail_db_lo, tail_db_hi;  // ... against the whole, in dB
    };
    const Case cases[] = {
        {VOICE_ECHO_ROOM, 341, 0.35f, 0.3, 0.55, 0.5, -200, -50},
        {VOICE_ECHO_HALL, 629, 0.32f, 1.4, 2.2, 1.0, -45, -20},
    };
    for (const Case& c : cases) {
        std::vector<float> ir = impulse_response(c.preset, 4);
        SCOPED_TRACE(c.preset);
        EXPECT_EQ(ir[0], 1.0f) << "the voice itself";
        int first = 1;
        while (first < static_cast<int>(ir.size()) && ir[static_cast<size_t>(first)] == 0) ++first;
        EXPECT_EQ(first, c.first_reflection);
        EXPECT_FLOAT_EQ(ir[static_cast<size_t>(first)], c.reflection);
        double decay = decay_seconds(ir);
        EXPECT_GE(decay, c.decay_lo);
        EXPECT_LE(decay, c.decay_hi);
        double tail_db = 10 * std::log10(voice_energy(ir, c.tail_from, 4) / voice_energy(ir, 0, 4) + 1e-300);
        EXPECT_GE(tail_db, c.tail_db_lo);
        EXPECT_LE(tail_db, c.tail_db_hi);
    }
}

TEST(VoiceEcho, TheHallRepeatsTheVoice) {
    // A repeat every 180 ms, each 0.42 of the one before, standing out of
    // the tail around it.
    std::vector<float> ir = impulse_response(VOICE_ECHO_HALL, 1);
    for (int n = 1; n <= 2; ++n) {
        size_t at = static_cast<size_t>(n * 8640);
        double around = 0;
        for (size_t i = at - 480; i < at - 240; ++i) around = std::max(around, double(std::fabs(ir[i])));
        EXPECT_GT(std::fabs(ir[at]), 4 * around) << "repeat " << n;
        EXPECT_NEAR(std::fabs(ir[at]), std::pow(0.42, n - 1), 0.1) << "repeat " << n;
    }
}

TEST(VoiceEcho, TheTailEndsInZerosNotDenormals) {
    for (VoiceEchoPreset preset : {VOICE_ECHO_ROOM, VOICE_ECHO_HALL}) {
        std::vector<float> ir = impulse_response(preset, 20);
        for (float v : ir) ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL);
        for (size_t i = ir.size() - RATE; i < ir.size(); ++i) ASSERT_EQ(ir[i], 0.0f) << preset << " at " << i;
    }
}

TEST(VoiceEcho, TheLevelScalesTheEchoToo) {
    std::vector<float> full = impulse_response(VOICE_ECHO_ROOM, 0.5), half = impulse_response(VOICE_ECHO_ROOM, 0.5, 0.5f);
    for (size_t i = 0; i < full.size(); i += 97) ASSERT_NEAR(half[i], 0.5f * full[i], 1e-6f) << i;
}

TEST(VoiceEcho, EStepsOffRoomHallOff) {
    EXPECT_EQ(VOICE_ECHO_DEFAULT, VOICE_ECHO_ROOM);
    EXPECT_EQ(voice_echo_next(VOICE_ECHO_OFF), VOICE_ECHO_ROOM);
    EXPECT_EQ(voice_echo_next(VOICE_ECHO_ROOM), VOICE_ECHO_HALL);
    EXPECT_EQ(voice_echo_next(VOICE_ECHO_HALL), VOICE_ECHO_OFF);
}
