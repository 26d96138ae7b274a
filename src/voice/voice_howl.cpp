#include "voice/voice_howl.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int FRAME = 1024;
constexpr int HOP = FRAME / 2;
// A ring: the peak's three bins hold this share of the sound (a pure tone
// in a Hann window holds all of it)...
constexpr double PEAK_SHARE = 0.9;
// ... at this level or above (-40 dB of full scale) ...
constexpr double LOUD_DB = -40;
// ... at the same frequency within this share ...
constexpr double STEADY_SHARE = 0.0005;
// ... for this many frames (0.2 s at 48 kHz), not falling by more than this.
constexpr int RING_FRAMES = 19;
constexpr double DYING_DB = 3;
// After a step, the loop needs a moment to show whether it dies away.
constexpr int SETTLE_FRAMES = 10;
// Each time, half the level (6 dB) goes, at least one step: a loop only a
// little up dies away slowly, so the first cut must take it well under.
constexpr double STEP_SHARE = 0.5;

struct Peak {
    int bin = -1;
    double share = 0, db = -200;
};

inline double power_at(const std::vector<float>& s, int k) {
    return double(s[2 * k]) * s[2 * k] + double(s[2 * k + 1]) * s[2 * k + 1];
}

inline double phase_at(const std::vector<float>& s, int k) { return std::atan2(s[2 * k + 1], s[2 * k]); }

// The strongest bin between 80 Hz and 8 kHz of the windowed frame, its
// share of the power there and the frame's level.
Peak strongest(VoiceHowl* h) {
    h->previous.swap(h->spectrum);
    kiss_fftr(h->fft, h->frame.data(), reinterpret_cast<kiss_fft_cpx*>(h->spectrum.data()));
    int lo = std::max(2, FRAME * 80 / h->rate), hi = std::min(FRAME / 2 - 2, FRAME * 8000 / h->rate);
    double total = 0, best = -1;
    Peak p;
    for (int k = lo; k <= hi; ++k) {
        double e = power_at(h->spectrum, k);
        total += e;
        if (e > best) best = e, p.bin = k;
    }
    if (total <= 0) return Peak{};
    p.share = (power_at(h->spectrum, p.bin - 1) + best + power_at(h->spectrum, p.bin + 1)) / total;
    // A Hann window keeps 3/8 of a tone's power; a full-scale sine's is 1/2.
    p.db = 10 * std::log10(total / (FRAME * FRAME * 0.375 * 0.25) + 1e-30);
    return p;
}

// The peak's frequency from how its phase moved over one hop: exact for a
// steady tone, to far less than a bin.
double frequency_of(const VoiceHowl& h, const Peak& p) {
    double expected = 2 * M_PI * p.bin * HOP / FRAME;
    double moved = phase_at(h.spectrum, p.bin) - phase_at(h.previous, p.bin) - expected;
    moved -= 2 * M_PI * std::round(moved / (2 * M_PI));
    return (expected + moved) / (2 * M_PI * HOP) * h.rate;
}

// One frame judged: true when the ring has now held long enough.
bool ring_held(VoiceHowl* h, const Peak& p) {
    bool tonal = p.share >= PEAK_SHARE && p.db >= LOUD_DB && h->had_previous;
    double hz = tonal ? frequency_of(*h, p) : 0;
    h->had_previous = true;
    if (!tonal || std::fabs(hz - h->ring_hz) > STEADY_SHARE * hz || p.db < h->ring_start_db - DYING_DB) {
        h->ring_hz = hz;
        h->ring_frames = tonal ? 1 : 0;
        h->ring_start_db = p.db;
        return false;
    }
    return ++h->ring_frames >= RING_FRAMES;
}

// The frame filled: windowed, judged; the steps to take if it rings.
int judge_frame(VoiceHowl* h, int level_steps) {
    for (int i = 0; i < FRAME; ++i) h->frame[i] = h->window[i] * h->hann[i];
    bool ring = ring_held(h, strongest(h));
    if (h->quiet_frames > 0) {
        --h->quiet_frames;
        return 0;
    }
    if (!ring || level_steps <= 0) return 0;
    h->quiet_frames = SETTLE_FRAMES;
    h->ring_frames = 0;
    return std::max(1, static_cast<int>(std::ceil(STEP_SHARE * level_steps)));
}

}  // namespace

void voice_howl_init(VoiceHowl* h, int rate) {
    voice_howl_free(h);
    h->rate = rate;
    h->fft = kiss_fftr_alloc(FRAME, 0, nullptr, nullptr);
    h->window.assign(FRAME, 0.0f);
    h->frame.assign(FRAME, 0.0f);
    h->hann.resize(FRAME);
    for (int i = 0; i < FRAME; ++i) h->hann[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * (i + 0.5) / FRAME));
    h->spectrum.assign(FRAME + 2, 0.0f);
    h->previous.assign(FRAME + 2, 0.0f);
    h->had_previous = false;
    h->filled = 0;
    h->ring_frames = 0;
    h->quiet_frames = 0;
}

void voice_howl_free(VoiceHowl* h) {
    if (h->fft) kiss_fftr_free(h->fft);
    h->fft = nullptr;
}

int voice_howl_feed(VoiceHowl* h, const float* played, int frames, int level_steps) {
    int steps = 0;
    for (int i = 0; i < frames; ++i) {
        h->window[static_cast<size_t>(h->filled++)] = played[i];
        if (h->filled < FRAME) continue;
        int now = judge_frame(h, level_steps - steps);
        steps += now;
        // The next frame overlaps this one by half.
        std::copy(h->window.begin() + HOP, h->window.end(), h->window.begin());
        h->filled = FRAME - HOP;
    }
    return steps;
}
