// The echo canceller on a simulated room: the music (a demo module rendered
// by libxmp) is played, handed over up to a second ahead in the player's
// pieces, and heard in the microphone 6 dB down and 30 ms late with a weak
// reflection; a sung vowel joins from 1.5 s. The capture comes in pieces of
// PipeWire's quantum.
#include "voice/voice_canceller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/capture_compare.h"
#include "support/test_machine.h"
#include "support/tone_fixture.h"
#include "voice/voice_signals.h"

namespace {

constexpr int RATE = 48000;
constexpr int ROUND_TRIP = RATE * 30 / 1000;

struct Room {
    std::vector<float> music, echo, voice, mic;
};

Room room(double seconds, bool singing) {
    size_t n = static_cast<size_t>(seconds * RATE);
    Room r;
    std::vector<double> m = capture_render(build_path("demo/tigers.mod"), RATE, n, false);
    EXPECT_EQ(m.size(), n);
    r.music.resize(n);
    for (size_t i = 0; i < n; ++i) r.music[i] = static_cast<float>(m[i] / 32768.0);
    r.echo.assign(n, 0.0f);
    for (size_t i = ROUND_TRIP + 300; i < n; ++i)
        r.echo[i] = 0.5f * r.music[i - ROUND_TRIP] + 0.15f * r.music[i - ROUND_TRIP - 300];
    std::vector<float> vowel = tone_render(tone_voice(220, RATE, n));
    r.voice.assign(n, 0.0f);
    if (singing)
        for (size_t i = RATE * 3 / 2; i < n; ++i) r.voice[i] = vowel[i];
    std::vector<float> hiss = tone_white_noise(n, 3e-4, 7);
    r.mic.resize(n);
    for (size_t i = 0; i < n; ++i) r.mic[i] = r.echo[i] + r.voice[i] + hiss[i];
    return r;
}

// The cleaned capture, lined up with the microphone's (the canceller's own
// delay taken off).
std::vector<float> cleaned(const Room& r, int64_t round_trip) {
    VoiceCanceller* c = voice_canceller_new(RATE, 25);
    EXPECT_NE(c, nullptr);
    voice_canceller_set_round_trip(c, round_trip);
    const size_t music_piece = RATE * 2 / 5, capture_piece = 256;
    size_t given = 0;
    std::vector<float> out(r.mic.size(), 0.0f), piece(capture_piece);
    for (size_t at = 0; at + capture_piece <= r.mic.size(); at += capture_piece) {
        // The player keeps a second queued ahead of what is heard.
        while (given < r.mic.size() && given < at + RATE) {
            size_t n = std::min(music_piece, r.music.size() - given);
            voice_canceller_play(c, r.music.data() + given, static_cast<int>(n), static_cast<int64_t>(given));
            given += n;
        }
        voice_canceller_capture(c, r.mic.data() + at, static_cast<int>(capture_piece), static_cast<int64_t>(at),
                                piece.data());
        std::copy(piece.begin(), piece.end(), out.begin() + static_cast<long>(at));
    }
    int d = voice_canceller_delay(c);
    voice_canceller_free(c);
    out.erase(out.begin(), out.begin() + d);
    out.resize(r.mic.size(), 0.0f);
    return out;
}


}  // namespace

TEST(VoiceCanceller, TakesTheMusicOutOnceAlignedByTheRoundTrip) {
    Room r = room(4, false);
    struct Case {
        int64_t round_trip;
        double removed_lo, removed_hi;  // dB from 1 s to 3 s
    };
    // The calibrated round trip; one 1 ms short (inside the filter's lead);
    // none given: the echo lies outside the filter, and only what the music
    // repeats of itself is taken.
    for (Case c : {Case{ROUND_TRIP, 20, 200}, Case{ROUND_TRIP - RATE / 1000, 20, 200}, Case{0, -200, 12}}) {
        std::vector<float> out = cleaned(r, c.round_trip);
        double removed = 10 * std::log10(voice_energy(r.echo, 1, 3) / voice_energy(out, 1, 3));
        EXPECT_GE(removed, c.removed_lo) << "round trip " << c.round_trip;
        EXPECT_LE(removed, c.removed_hi) << "round trip " << c.round_trip;
    }
}

TEST(VoiceCanceller, KeepsTheVoiceWhileTheMusicPlays) {
    Room r = room(5, true);
    std::vector<float> out = cleaned(r, ROUND_TRIP);
    double ov = 0, vv = 0, oo = 0;
    for (size_t i = 2 * RATE; i < 5 * RATE; ++i) {
        ov += double(out[i]) * r.voice[i];
        vv += double(r.voice[i]) * r.voice[i];
        oo += double(out[i]) * out[i];
    }
    EXPECT_NEAR(20 * std::log10(ov / vv), 0.0, 1.0) << "the voice's level";
    EXPECT_GT(ov / std::sqrt(vv * oo), 0.9) << "the cleaned capture is the voice";
}
