// The pitch detector on tones of known pitch: every semitone of a singer's
// range in three timbres, a missing fundamental, silence, noise, vibrato;
// a vowel under noise, its pitch still found and graded by how sure; and
// its stream: where estimates fall, fed in any pieces.
#include "score/pitch_detect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/tone_fixture.h"

namespace {

// Runs the pitch detector over synthesised tones and checks both the pitch it reports and the
// sample positions its estimates belong to. Most tests go through one helper, which opens a
// detector, feeds it a rendered tone in pieces and gathers the estimates with their end positions
// in two parallel lists. The tests then judge those lists: error in cents, voiced or not, spacing
// of the ends, and equality between differently fed runs. The remaining checks call the detector
// directly, for a single window, an output too small for the results, and configurations it must
// refuse.
constexpr int RATE = 48000;
constexpr int LOWEST = 40;   // E2
constexpr int HIGHEST = 84;  // C6

struct Streamed {
    std::vector<PitchEstimate> estimates;
    std::vector<int64_t> ends;
};

// Up to 64 estimates fit in the output of one feed. When the whole signal goes in as one piece it
// must yield no more than that, or the earliest would be dropped and the lists would no longer
// start at the first window.
Streamed stream(const std::vector<float>& x, const PitchConfig& config = {}, int piece = 1000) {
    PitchDetector d;
    EXPECT_TRUE(pitch_open(&d, config));
    Streamed s;
    PitchEstimate out[64];
    int64_t ends[64];
    for (size_t at = 0; at < x.size(); at += piece) {
        // The last piece is cut to what is left, so every sample is fed once and none is read past
        // the end.
        int n = int(std::min<size_t>(piece, x.size() - at));
        int got = pitch_feed(&d, x.data() + at, n, out, ends, 64);
        s.estimates.insert(s.estimates.end(), out, out + got);
        s.ends.insert(s.ends.end(), ends, ends + got);
    }
    pitch_close(&d);
    return s;
}

// Signed distance in hundredths of a semitone: positive when hz is sharp, 1200 for an octave up,
// and 100 for one MIDI note.
double cents_between(double hz, double reference_hz) { return 1200 * std::log2(hz / reference_hz); }

TEST(PitchDetect, EverySemitoneOfTheRangeInThreeTimbres) {
    // The tone is a function of the pitch because some timbres are themselves built for a given
    // frequency, so each note needs a fresh spec.
    struct Case {
        const char* name;
        std::function<ToneSpec(double hz)> tone;
    };
    const size_t frames = RATE * 3 / 10;
    const Case cases[] = {
        {"sine",
         [&](double hz) { return ToneSpec{hz, RATE, frames, 0.1, tone_sine()}; }},
        {"sawtooth",
         [&](double hz) { return ToneSpec{hz, RATE, frames, 0.1, tone_sawtooth(hz, RATE)}; }},
        {"sung vowel", [&](double hz) { return tone_voice(hz, RATE, frames); }},
        {"breathy vowel",
         [&](double hz) {
             ToneSpec s = tone_voice(hz, RATE, frames);
             s.breath = 0.5;  // noise 6 dB under the tone
             return s;
         }},
        {"harmonics 2..6 only",
         [&](double hz) { return ToneSpec{hz, RATE, frames, 0.1, tone_band(2, 6)}; }},
    };
    for (const Case& c : cases) {
        double worst = 0;
        int worst_note = 0;
        float least_clear = 1;
        for (int note = LOWEST; note <= HIGHEST; ++note) {
            SCOPED_TRACE(std::string(c.name) + " at MIDI " + std::to_string(note));
            double hz = tone_hz_of_midi(note);
            ToneSpec spec = c.tone(hz);
            // The sung vowel wanders around its note: judged against where it is.
            Streamed s = stream(tone_render(spec));
            ASSERT_GE(s.estimates.size(), 20u);
            for (const PitchEstimate& e : s.estimates) {
                // One unvoiced estimate ends the whole test, since an error in cents means nothing
                // without a pitch.
                ASSERT_TRUE(e.voiced) << "clarity " << e.clarity;
                double error = std::fabs(cents_between(e.hz, hz));
                EXPECT_LE(error, 20) << e.hz << " Hz";
                // 0.2 of a MIDI note is the same 20 cents, so this checks that midi and hz agree
                // on the pitch.
                EXPECT_NEAR(e.midi, note, 0.2);
                if (error > worst) worst = error, worst_note = note;
                least_clear = std::min(least_clear, e.clarity);
            }
        }
        std::printf("%-20s worst %.2f cents (MIDI %d), clarity at least %.3f\n", c.name, worst,
                    worst_note, least_clear);
    }
}

TEST(PitchDetect, SilenceNoiseAndTheQuietGiveNoPitch) {
    struct Case {
        const char* name;
        std::vector<float> x;
    };
    // A sawtooth is perfectly regular, so only its level, half the minimum, can be the reason to
    // reject it.
    ToneSpec whisper{220, RATE, RATE, PITCH_MIN_RMS / 2, tone_sawtooth(220, RATE)};
    ToneSpec drowned = tone_voice(220, RATE, RATE);
    // Twice the breath of the breathy vowel above, which must still be voiced; the limit of what
    // the detector accepts lies between the two.
    drowned.breath = 1.0;
    const Case cases[] = {
        {"silence", std::vector<float>(RATE, 0.0f)},
        {"DC offset", std::vector<float>(RATE, 0.25f)},
        {"quiet noise", tone_white_noise(RATE, 0.01, 1)},
        {"loud noise", tone_white_noise(RATE, 0.3, 2)},
        {"a tone below the level", tone_render(whisper)},
        {"a vowel under noise as loud", tone_render(drowned)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Streamed s = stream(c.x);
        ASSERT_GE(s.estimates.size(), 90u);
        float clearest = 0;
        for (const PitchEstimate& e : s.estimates) {
            EXPECT_FALSE(e.voiced) << e.hz << " Hz, clarity " << e.clarity;
            // An unvoiced estimate carries exact zeros for hz and midi, while clarity and rms are
            // still filled in.
            EXPECT_EQ(e.hz, 0.0f);
            EXPECT_EQ(e.midi, 0.0f);
            clearest = std::max(clearest, e.clarity);
        }
        std::printf("%-24s clearest %.3f\n", c.name, clearest);
    }
    // The level is reported either way: the quiet tone was heard, only too quiet.
    Streamed quiet = stream(tone_render(whisper));
    EXPECT_NEAR(quiet.estimates.back().rms, PITCH_MIN_RMS / 2, PITCH_MIN_RMS / 20);
}

TEST(PitchDetect, AVoiceUnderNoiseIsFoundAndGradedByHowSure) {
    // The vowel with white noise over the whole band at dB against it: the
    // pitch found (octaves folded) in nearly every window, the grade falling
    // with the noise, evenly in dB; noise alone, silence and a tone under
    // the level found as nothing.
    struct Case {
        double noise_db;
        double least_found;  // share of windows within 25 cents, octaves folded
        float least, most;   // of the mean voicing
    };
    const Case cases[] = {
        {-99, 1.0, 0.99f, 1.0f}, {-6, 1.0, 0.95f, 1.0f}, {0, 1.0, 0.6f, 0.8f},
        {3, 0.9, 0.45f, 0.65f}, {6, 0.6, 0.25f, 0.5f},
    };
    for (int note : {LOWEST, 55, 67, 79}) {
        double hz = tone_hz_of_midi(note);
        float before = 2;
        for (const Case& c : cases) {
            SCOPED_TRACE("MIDI " + std::to_string(note) + ", noise at " + std::to_string(c.noise_db) + " dB");
            ToneSpec spec = tone_voice(hz, RATE, RATE);
            spec.breath = std::pow(10.0, c.noise_db / 20);
            Streamed s = stream(tone_render(spec));
            int found = 0;
            double sum = 0;
            float clearest = 0, least_clear = 1;
            for (const PitchEstimate& e : s.estimates) {
                clearest = std::max(clearest, e.clarity);
                least_clear = std::min(least_clear, e.clarity);
                double cents = cents_between(e.candidate_hz, hz);
                found += e.candidate_hz > 0 && std::fabs(cents - 1200 * std::round(cents / 1200)) <= 25;
                EXPECT_EQ(e.voiced, e.clarity >= PITCH_MIN_CLARITY);
                EXPECT_EQ(e.hz, e.voiced ? e.candidate_hz : 0.0f);
                sum += e.voicing;
            }
            float mean = float(sum / s.estimates.size());
            EXPECT_GE(found, c.least_found * s.estimates.size());
            EXPECT_GE(mean, c.least);
            EXPECT_LE(mean, c.most);
            EXPECT_LE(mean, before);
            before = mean;
            std::printf("MIDI %d, noise %+3.0f dB: clarity %.3f..%.3f, %d of %zu found, voicing %.3f\n", note,
                        c.noise_db, least_clear, clearest, found, s.estimates.size(), mean);
        }
    }
    ToneSpec whisper{220, RATE, RATE, PITCH_MIN_RMS / 2, tone_sawtooth(220, RATE)};
    for (const auto& [name, x] : {std::pair<const char*, std::vector<float>>{"silence", std::vector<float>(RATE, 0.0f)},
                                  {"noise", tone_white_noise(RATE, 0.1, 1)},
                                  {"loud noise", tone_white_noise(RATE, 0.3, 2)},
                                  {"a tone under the level", tone_render(whisper)}}) {
        SCOPED_TRACE(name);
        float most = 0, clearest = 0;
        for (const PitchEstimate& e : stream(x).estimates) {
            most = std::max(most, e.voicing);
            clearest = std::max(clearest, e.clarity);
        }
        EXPECT_LE(most, 0.05f);
        std::printf("%-24s clarity up to %.3f, voicing up to %.3f\n", name, clearest, most);
    }
}

TEST(PitchDetect, VibratoGivesItsCentre) {
    // +-30 cents at 5 Hz for a second: the estimates follow it and average
    // to the note.
    for (int note : {LOWEST, 57, 69, 76, HIGHEST}) {
        SCOPED_TRACE("MIDI " + std::to_string(note));
        double hz = tone_hz_of_midi(note);
        ToneSpec spec = tone_voice(hz, RATE, RATE, uint32_t(note));
        // With the drift off, the vibrato is the only movement, so the mean can be held to the
        // note.
        spec.drift_cents = 0;
        spec.vibrato_cents = 30;
        spec.vibrato_hz = 5;
        Streamed s = stream(tone_render(spec));
        double sum = 0, low = 1e9, high = -1e9;
        for (const PitchEstimate& e : s.estimates) {
            ASSERT_TRUE(e.voiced);
            double cents = cents_between(e.hz, hz);
            sum += cents;
            low = std::min(low, cents);
            high = std::max(high, cents);
        }
        double mean = sum / s.estimates.size();
        // One second at 5 Hz is five whole swings, which cancel out; the margin covers the part
        // lost at the ends.
        EXPECT_NEAR(mean, 0, 5);
        EXPECT_GE(low, -35);
        EXPECT_LE(high, 35);
        // A 43 ms window blurs the swing a little, not away.
        EXPECT_GE(high - low, 30);
        std::printf("MIDI %d: mean %+.2f cents, swing %+.1f..%+.1f\n", note, mean, low, high);
    }
}

TEST(PitchDetect, EstimatesEndOnWholeHopsOnceAWindowIsFull) {
    ToneSpec spec{220, RATE, RATE / 2, 0.1, tone_sawtooth(220, RATE)};
    std::vector<float> x = tone_render(spec);
    // A piece as long as the signal makes this a single feed, the reference for the runs below.
    Streamed whole = stream(x, {}, int(x.size()));
    PitchConfig config;
    // The first end is the first hop at or past a full window.
    ASSERT_FALSE(whole.ends.empty());
    EXPECT_EQ(whole.ends[0], 2400);
    for (size_t i = 0; i < whole.ends.size(); ++i)
        EXPECT_EQ(whole.ends[i], whole.ends[0] + int64_t(i) * config.hop);
    // The integer division rounds down, so samples after the last whole hop give no estimate.
    EXPECT_EQ(whole.ends.back(), int64_t(x.size()) / config.hop * config.hop);
    // Fed in odd pieces, the same estimates at the same places; the same
    // window handed over whole gives the same estimate too.
    for (int piece : {1, 7, 479, 481, 2049}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        Streamed s = stream(x, config, piece);
        // Equal ends also mean equally many estimates, which keeps the index below in bounds.
        ASSERT_EQ(s.ends, whole.ends);
        for (size_t i = 0; i < s.estimates.size(); ++i)
            EXPECT_EQ(s.estimates[i].hz, whole.estimates[i].hz);
    }
    PitchDetector d;
    ASSERT_TRUE(pitch_open(&d, config));
    // An end is the count of samples up to and including the window's last one, so the window
    // starts config.window samples before it.
    PitchEstimate e = pitch_estimate(&d, x.data() + whole.ends[3] - config.window);
    EXPECT_EQ(e.hz, whole.estimates[3].hz);
    EXPECT_EQ(e.clarity, whole.estimates[3].clarity);
    pitch_close(&d);
}

TEST(PitchDetect, AFullOutputKeepsTheLatestEstimates) {
    std::vector<float> x = tone_render(tone_voice(196, RATE, RATE / 2));
    Streamed all = stream(x, {}, int(x.size()));
    ASSERT_GT(all.ends.size(), 5u);
    PitchDetector d;
    ASSERT_TRUE(pitch_open(&d, {}));
    PitchEstimate out[3];
    int64_t ends[3];
    // The return value is the number written, not the number of estimates the samples produced.
    ASSERT_EQ(pitch_feed(&d, x.data(), int(x.size()), out, ends, 3), 3);
    for (int i = 0; i < 3; ++i) {
        // The kept estimates stay in time order, oldest first: with 46 in all, the three are
        // numbers 43, 44 and 45.
        EXPECT_EQ(ends[i], all.ends[all.ends.size() - 3 + i]);
        EXPECT_EQ(out[i].hz, all.estimates[all.ends.size() - 3 + i].hz);
    }
    // No room at all: the samples are still taken in.
    EXPECT_EQ(pitch_feed(&d, x.data(), 4800, out, ends, 0), 0);
    // The fed count includes samples whose estimates had no room.
    EXPECT_EQ(d.fed, int64_t(x.size()) + 4800);
    pitch_close(&d);
}

TEST(PitchDetect, ConfigurationsThatCannotWork) {
    struct Case {
        const char* name;
        PitchConfig config;
    };
    // Each case starts from the defaults and changes one field, so a refusal can be put down to
    // that field.
    auto with = [](auto change) {
        PitchConfig c;
        change(c);
        return c;
    };
    const Case cases[] = {
        {"no rate", with([](PitchConfig& c) { c.rate = 0; })},
        {"no hop", with([](PitchConfig& c) { c.hop = 0; })},
        {"tiny window", with([](PitchConfig& c) { c.window = 16; })},
        {"lowest pitch too low for the window", with([](PitchConfig& c) { c.min_hz = 30; })},
        {"range upside down", with([](PitchConfig& c) { c.max_hz = 60; })},
        {"highest pitch too close to the rate", with([](PitchConfig& c) { c.max_hz = 30000; })},
        {"hop not whole in kept samples", with([](PitchConfig& c) { c.hop = 481; })},
        {"no decimation factor", with([](PitchConfig& c) { c.decimation = 0; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PitchDetector d;
        EXPECT_FALSE(pitch_open(&d, c.config));
        // A refused open leaves no fft behind, so this loop has nothing to close.
        EXPECT_EQ(d.fft, nullptr);
        // A detector that did not open estimates nothing.
        float window[2048] = {};
        EXPECT_FALSE(pitch_estimate(&d, window).voiced);
        EXPECT_EQ(pitch_feed(&d, window, 2048, nullptr, nullptr, 0), 0);
    }
    // Other rates and windows work in their own units.
    PitchDetector d;
    PitchConfig other{44100, 4096, 441, 60, 1000};
    other.decimation = 3;  // 14.7 kHz kept: the hop is 147 of them
    ASSERT_TRUE(pitch_open(&d, other));
    // Renders 4096 samples, exactly the one window that pitch_estimate reads.
    std::vector<float> x = tone_render({330, 44100, 4096, 0.1, tone_sawtooth(330, 44100)});
    PitchEstimate e = pitch_estimate(&d, x.data());
    EXPECT_TRUE(e.voiced);
    EXPECT_NEAR(cents_between(e.hz, 330), 0, 5);
    pitch_close(&d);
}

}  // namespace
