// A sample's own pitch: made-up samples of known period (looped, ringing,
// short, noisy), and the samples cantovo-kar renders from the SoundFont at
// known keys, its drums among them.
#include "score/sample_pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kar_music.h"
#include "kar_synth.h"
#include "score/pitch_detect.h"
#include "support/soundfont_once.h"
#include "support/tone_fixture.h"

namespace {

constexpr double MOD_RATE = 8363;  // a tracker's usual C-2 rate

double cents_between(double hz, double reference_hz) { return 1200 * std::log2(hz / reference_hz); }

SamplePitch estimate(const std::vector<float>& x, int loop_start = 0, int loop_end = 0,
                     double rate = MOD_RATE) {
    return sample_pitch_estimate(x.data(), int(x.size()), loop_start, loop_end, rate);
}

// One cycle of a sawtooth `period` frames long (the chip sound of old
// modules), repeated `cycles` times.
std::vector<float> saw_cycles(int period, int cycles) {
    std::vector<float> x;
    for (int c = 0; c < cycles; ++c)
        for (int i = 0; i < period; ++i) x.push_back(0.8f * (2.0f * i / period - 1));
    return x;
}

std::vector<float> decaying(std::vector<float> x, double frames_to_fade) {
    for (size_t i = 0; i < x.size(); ++i) x[i] *= float(std::exp(-double(i) / frames_to_fade));
    return x;
}

TEST(SamplePitch, MadeUpSamplesOfKnownPeriod) {
    struct Case {
        const char* name;
        std::vector<float> data;
        int loop_start, loop_end;
        double period;  // frames; 0: no pitch
    };
    // A long noisy attack, then a loop of two cycles of 50.5 frames each:
    // a held note sounds the loop.
    std::vector<float> attack = tone_white_noise(6000, 0.3, 3);
    ToneSpec held = tone_voice(MOD_RATE / 50.5, MOD_RATE, 101 * 40);
    held.drift_cents = 0;  // a sample holds its pitch
    std::vector<float> voice = tone_render(held);
    std::vector<float> attacked = attack;
    attacked.insert(attacked.end(), voice.begin(), voice.begin() + 101);
    // A plucked string: harmonics falling away, unlooped.
    ToneSpec pluck{16574.0 / 37.7, 16574, 16000, 0.3, tone_sawtooth(16574.0 / 37.7, 16574)};
    // A tom: a sine falling by an octave and a half all the while it dies away.
    std::vector<float> tom(12000);
    double phase = 0;
    for (size_t i = 0; i < tom.size(); ++i) {
        double t = i / 16574.0;
        phase += 2 * M_PI * 180 * std::exp2(-1.5 * t / 0.72) / 16574.0;
        tom[i] = float(0.9 * std::exp(-t / 0.3) * std::sin(phase));
    }
    const Case cases[] = {
        {"one cycle looped", saw_cycles(32, 1), 0, 32, 32},
        {"a loop after a noisy attack", attacked, 6000, 6101, 50.5},
        {"a long voice, unlooped", voice, 0, 0, 50.5},
        {"a plucked string ringing out", decaying(tone_render(pluck), 5000), 0, 0, 37.7},
        {"a loop marked past the end", saw_cycles(64, 40), 0, 99999, 64},
        {"a bass loop", saw_cycles(400, 3), 0, 1200, 400},
        {"white noise", tone_white_noise(20000, 0.3, 4), 0, 0, 0},
        {"a noise burst dying away", decaying(tone_white_noise(12000, 0.5, 5), 1500), 0, 0, 0},
        {"a looped noise too long to repeat in a window", tone_white_noise(9000, 0.3, 6), 0, 9000, 0},
        {"a falling tom", tom, 0, 0, 0},
        {"silence", std::vector<float>(8000, 0.0f), 0, 0, 0},
        {"too short to judge", saw_cycles(32, 6), 0, 0, 0},
        {"a loop of one frame", saw_cycles(32, 6), 10, 11, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SamplePitch p = estimate(c.data, c.loop_start, c.loop_end, MOD_RATE);
        if (c.period == 0) {
            EXPECT_FALSE(p.pitched) << p.hz << " Hz, clarity " << p.clarity;
            EXPECT_EQ(p.hz, 0.0f);
            continue;
        }
        ASSERT_TRUE(p.pitched) << "clarity " << p.clarity;
        EXPECT_NEAR(cents_between(p.hz, MOD_RATE / c.period), 0, 3) << p.hz << " Hz";
        EXPECT_GE(p.clarity, PITCH_MIN_CLARITY);
    }
}

TEST(SamplePitch, ThePitchFollowsThePlayingRate) {
    std::vector<float> x = saw_cycles(40, 1);
    for (double rate : {4181.5, 8363.0, 16574.27, 28867.0}) {
        SamplePitch p = estimate(x, 0, 40, rate);
        ASSERT_TRUE(p.pitched);
        EXPECT_NEAR(cents_between(p.hz, rate / 40), 0, 1) << rate;
    }
    // Nothing to measure in what is not a sample.
    EXPECT_FALSE(sample_pitch_estimate(nullptr, 40, 0, 40, MOD_RATE).pitched);
    EXPECT_FALSE(sample_pitch_estimate(x.data(), 0, 0, 40, MOD_RATE).pitched);
    EXPECT_FALSE(sample_pitch_estimate(x.data(), 40, 0, 40, 0).pitched);
}


SamplePitch estimate_rendered(const KarSound& sound) {
    KarSample s = kar_synth_render(test_soundfont(), sound, 40000);
    std::vector<float> x;
    for (int8_t v : s.sample.data) x.push_back(v / 128.0f);
    int loop_end = int(s.sample.loop_start + s.sample.loop_length);
    return sample_pitch_estimate(x.data(), int(x.size()), int(s.sample.loop_start), loop_end,
                                 KAR_SAMPLE_RATE);
}

TEST(SamplePitch, CantovoKarSamplesAtTheKeysTheyWereRenderedAt) {
    // Played at the C-3 rate, a sample sounds its rendered key: the tune's
    // instruments over a singer's range, looped and ringing alike.
    struct Instrument {
        const char* name;
        int program;
        double cents;     // how near the key
        bool any_octave;  // the sound itself leaves the octave open
        int highest_key;
    };
    const Instrument instruments[] = {
        {"piano", 0, 20, false, 84},
        {"nylon guitar", 24, 20, false, 84},
        {"finger bass", 33, 20, false, 64},
        {"violin", 40, 20, false, 84},
        {"strings", 48, 20, false, 84},
        {"trumpet", 56, 20, false, 84},
        {"alto sax", 65, 20, false, 84},
        {"clarinet", 71, 20, false, 84},
        {"flute", 73, 20, false, 84},
        {"square lead", 80, 20, false, 84},
        // Organ stops sound an octave or two under the key, or over it,
        // and which one is the clearest changes from key to key.
        {"drawbar organ", 16, 20, true, 84},
        {"church organ", 19, 20, true, 84},
        // The SoundFont's choir is an ensemble, flat by up to 45 cents at
        // some keys (a spectral measure of the same renderings agrees).
        {"choir aahs", 52, 50, false, 84},
    };
    for (const Instrument& in : instruments) {
        double worst = 0;
        int worst_key = 0;
        for (int key = 40; key <= in.highest_key; key += 4) {
            SCOPED_TRACE(std::string(in.name) + " at key " + std::to_string(key));
            SamplePitch p = estimate_rendered({false, in.program, {key}});
            ASSERT_TRUE(p.pitched) << "clarity " << p.clarity;
            double error = cents_between(p.hz, tone_hz_of_midi(key));
            if (in.any_octave) error = std::remainder(error, 1200);
            EXPECT_NEAR(error, 0, in.cents) << p.hz << " Hz";
            if (std::fabs(error) > std::fabs(worst)) worst = error, worst_key = key;
        }
        std::printf("%-14s worst %+6.1f cents (key %d)\n", in.name, worst, worst_key);
    }
}

TEST(SamplePitch, CantovoKarDrumsHaveNoPitch) {
    struct Kit {
        const char* name;
        std::vector<int> keys;
    };
    const Kit kits[] = {
        {"kick", {36}},           {"acoustic kick", {35}}, {"snare", {38}},
        {"electric snare", {40}}, {"clap", {39}},         {"closed hat", {42}},
        {"open hat", {46}},       {"crash", {49}},        {"ride", {51}},
        {"kick and hat", {36, 42}}, {"snare and hat", {38, 42}}, {"kick and crash", {36, 49}},
    };
    for (const Kit& k : kits) {
        SCOPED_TRACE(k.name);
        SamplePitch p = estimate_rendered({true, 0, k.keys});
        EXPECT_FALSE(p.pitched) << p.hz << " Hz, clarity " << p.clarity;
    }
}

}  // namespace
