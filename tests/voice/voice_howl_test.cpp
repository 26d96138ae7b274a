// The howl guard on a simulated loop: the speakers reach the microphone 4 dB
// louder than they left it around one frequency, 10 ms later; the loop rings
// up from a breath of noise, and the guard must bring it down so it is quiet
// within 2 s. A loud, steady voice at 0.8 must be left alone.
#include "voice/voice_howl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/tone_fixture.h"
#include "voice/voice_echo.h"
#include "voice/voice_limiter.h"

namespace {

constexpr int RATE = 48000;
constexpr int BLOCK = 240;  // the record stream's 5 ms

// The room between speaker and microphone: a resonance (gain 1 at its
// centre) times the loop's excess, after the path's delay.
struct Room {
    double gain = 1, b0 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    std::vector<float> delay;
    size_t at = 0;
};

Room room_of(double excess_db, double hz, double q, int delay) {
    double w = 2 * M_PI * hz / RATE, alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
    Room r;
    r.gain = std::pow(10.0, excess_db / 20);
    r.b0 = alpha / a0;
    r.a1 = -2 * std::cos(w) / a0;
    r.a2 = (1 - alpha) / a0;
    r.delay.assign(static_cast<size_t>(delay), 0.0f);
    return r;
}

float room_step(Room* r, float played) {
    float heard = r->delay[r->at];
    r->delay[r->at] = played;
    r->at = (r->at + 1) % r->delay.size();
    // A band-pass peaking at 1 (its zeros at DC and Nyquist).
    double y = r->b0 * heard - r->b0 * r->x2 - r->a1 * r->y1 - r->a2 * r->y2;
    r->x2 = r->x1, r->x1 = heard, r->y2 = r->y1, r->y1 = y;
    return static_cast<float>(r->gain * y);
}

// What the program does to the voice before the speakers, and the guard.
struct Chain {
    VoiceEcho echo;
    VoiceLimiter limiter;
    VoiceHowl howl;
};

void chain_init(Chain* c, VoiceEchoPreset preset) {
    voice_echo_init(&c->echo, RATE);
    voice_echo_set(&c->echo, preset);
    voice_limiter_init(&c->limiter, RATE);
    voice_howl_init(&c->howl, RATE);
}

struct LoopRun {
    std::vector<float> played;
    int level_steps;
};

// Microphone -> level and echo -> limiter -> speakers -> room -> microphone,
// block by block, the guard fed what was played (when on).
LoopRun run_loop(double excess_db, double hz, int delay, VoiceEchoPreset preset, bool guard_on, double seconds) {
    Room room = room_of(excess_db, hz, 4, delay);
    Chain c;
    chain_init(&c, preset);
    std::vector<float> breath = tone_white_noise(static_cast<size_t>(seconds * RATE), 1e-3, 11);
    LoopRun run{{}, 10};
    std::vector<float> mic(BLOCK), out(BLOCK);
    for (size_t at = 0; at + BLOCK <= breath.size(); at += BLOCK) {
        // A louder breath for the first tenth of a second sets the loop off;
        // what was played comes back a block (the program's own delay) and
        // the room's path later.
        for (int i = 0; i < BLOCK; ++i) {
            float played = at >= BLOCK ? run.played[at + i - BLOCK] : 0.0f;
            mic[i] = breath[at + i] * (at < RATE / 10 ? 30.0f : 1.0f) + room_step(&room, played);
        }
        voice_echo_process(&c.echo, mic.data(), out.data(), BLOCK, run.level_steps / 10.0f);
        voice_limiter_process(&c.limiter, out.data(), out.data(), BLOCK);
        run.played.insert(run.played.end(), out.begin(), out.end());
        if (guard_on) run.level_steps -= voice_howl_feed(&c.howl, out.data(), BLOCK, run.level_steps);
    }
    voice_howl_free(&c.howl);
    return run;
}

// The last moment a 50 ms stretch of what was played was louder than -50 dB
// of full scale, in seconds.
double last_loud(const std::vector<float>& x) {
    double last = 0;
    for (size_t at = 0; at + 2400 <= x.size(); at += 2400) {
        double e = 0;
        for (size_t i = at; i < at + 2400; ++i) e += double(x[i]) * x[i];
        if (10 * std::log10(e / 2400 + 1e-30) > -50) last = static_cast<double>(at + 2400) / RATE;
    }
    return last;
}

}  // namespace

TEST(VoiceHowl, ALoopFourDecibelsUpIsQuietWithinTwoSeconds) {
    // Rooms resonating low, in the middle and high, near and far (the echo
    // off: with it on, its own gain adds to the loop's).
    struct Case {
        double hz;
        int delay;  // samples from speaker to microphone
    };
    for (Case c : {Case{600, 480}, Case{1250, 480}, Case{2500, 480}, Case{900, 240}, Case{1800, 240}}) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz, " << c.delay << " samples");
        // Without the guard the loop howls on at the limiter's ceiling.
        LoopRun free_run = run_loop(4, c.hz, c.delay, VOICE_ECHO_OFF, false, 4);
        EXPECT_GT(last_loud(free_run.played), 3.9);
        LoopRun guarded = run_loop(4, c.hz, c.delay, VOICE_ECHO_OFF, true, 4);
        EXPECT_LT(last_loud(guarded.played), 2.0);
        EXPECT_LT(guarded.level_steps, 10) << "the level comes down";
        EXPECT_GT(guarded.level_steps, 0) << "but not to nothing";
    }
}

TEST(VoiceHowl, ALoudSteadyVoiceIsLeftAlone) {
    for (double hz : {98.0, 147.0, 220.0, 330.0, 440.0, 660.0, 880.0}) {
        std::vector<float> voice = tone_render(tone_voice(hz, RATE, 10 * RATE, static_cast<uint32_t>(hz)));
        float peak = 0;
        for (float v : voice) peak = std::max(peak, std::fabs(v));
        for (float& v : voice) v *= 0.8f / peak;
        for (VoiceEchoPreset preset : {VOICE_ECHO_OFF, VOICE_ECHO_ROOM, VOICE_ECHO_HALL}) {
            Chain c;
            chain_init(&c, preset);
            int steps = 0;
            std::vector<float> out(BLOCK);
            for (size_t at = 0; at + BLOCK <= voice.size(); at += BLOCK) {
                voice_echo_process(&c.echo, voice.data() + at, out.data(), BLOCK, 1.0f);
                voice_limiter_process(&c.limiter, out.data(), out.data(), BLOCK);
                steps += voice_howl_feed(&c.howl, out.data(), BLOCK, 10);
            }
            voice_howl_free(&c.howl);
            EXPECT_EQ(steps, 0) << hz << " Hz, echo " << preset;
        }
    }
}
