// The limiter: no sample over the ceiling whatever comes in, and under it
// the voice exactly as it was, a millisecond late.
#include "voice/voice_limiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/tone_fixture.h"

namespace {

constexpr int RATE = 48000;

std::vector<float> sine(double hz, double amplitude, size_t n) {
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * i / RATE));
    return x;
}

std::vector<float> limited(std::vector<float> x) {
    VoiceLimiter l;
    voice_limiter_init(&l, RATE);
    // In odd-sized blocks, as the streams hand them over.
    for (size_t at = 0; at < x.size(); at += 253) {
        int n = static_cast<int>(std::min<size_t>(253, x.size() - at));
        voice_limiter_process(&l, x.data() + at, x.data() + at, n);
    }
    return x;
}

}  // namespace

TEST(VoiceLimiter, NoSampleLeavesAboveTheCeiling) {
    struct Case {
        std::string name;
        std::vector<float> in;
    };
    std::vector<float> spikes(RATE, 0.0f), steps(RATE, 0.0f), shout = tone_render(tone_voice(330, RATE, RATE));
    for (size_t i = 100; i < spikes.size(); i += 1700) spikes[i] = (i % 2 ? -1.0f : 1.0f) * (1 + i % 7);
    for (size_t i = 0; i < steps.size(); ++i) steps[i] = (i / 480) % 2 ? 3.0f : -0.2f;
    for (float& v : shout) v *= 40;  // about four times full scale at its peaks
    const Case cases[] = {
        {"a sine just over", sine(1000, 0.95, RATE)},
        {"a sine at full scale", sine(440, 1.0, RATE)},
        {"a sine twice full scale", sine(3000, 2.0, RATE)},
        {"a low sine eight times over", sine(80, 8.0, RATE)},
        {"single spikes", spikes},
        {"square steps", steps},
        {"loud noise", tone_white_noise(RATE, 1.0, 3)},
        {"a shouted vowel", shout},
    };
    for (const Case& c : cases) {
        std::vector<float> out = limited(c.in);
        float peak = 0;
        for (float v : out) peak = std::max(peak, std::fabs(v));
        EXPECT_LE(peak, VOICE_LIMIT_CEILING) << c.name;
        EXPECT_GT(peak, 0.5f * VOICE_LIMIT_CEILING) << c.name << ": limited, not silenced";
    }
}

TEST(VoiceLimiter, OverTheCeilingItTurnsDownRatherThanClips) {
    // A sine twice over comes out as a sine at the ceiling: its shape kept
    // (the limiter's gain, not the clip, brought it down).
    std::vector<float> in = sine(500, 2.0, RATE), out = limited(in);
    VoiceLimiter l;
    voice_limiter_init(&l, RATE);
    int d = voice_limiter_delay(&l);
    double err = 0, ref = 0;
    for (size_t i = RATE / 2; i < in.size(); ++i) {
        double want = in[i - static_cast<size_t>(d)] * (VOICE_LIMIT_CEILING / 2.0);
        err += (out[i] - want) * (out[i] - want);
        ref += want * want;
    }
    EXPECT_LT(10 * std::log10(err / ref), -30) << "the sine's shape changed";
}

TEST(VoiceLimiter, UnderTheCeilingTheVoiceIsUntouched) {
    std::vector<float> voice = tone_render(tone_voice(220, RATE, 2 * RATE));
    float peak = 0;
    for (float v : voice) peak = std::max(peak, std::fabs(v));
    for (float& v : voice) v *= 0.8f / peak;  // a loud voice, at 0.8
    for (const std::vector<float>& in : {voice, sine(1000, 0.89, RATE), tone_white_noise(RATE, 0.1, 5)}) {
        std::vector<float> out = limited(in);
        VoiceLimiter l;
        voice_limiter_init(&l, RATE);
        size_t d = static_cast<size_t>(voice_limiter_delay(&l));
        EXPECT_EQ(d, 48u);
        for (size_t i = d; i < in.size(); ++i) ASSERT_EQ(out[i], in[i - d]) << i;
    }
}
