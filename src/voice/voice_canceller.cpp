#include "voice/voice_canceller.h"

#include <speex/speex_echo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// The filter's block: 2.5 ms at 48 kHz. Shorter blocks adapt more often and
// converge sooner on music (compared on the test room: 120 takes out 18 dB
// in the second second, 240 takes 15, 480 takes 14).
constexpr int BLOCK_MS_X10 = 25;
// The echo is looked for from this much after its reference, so a round trip
// measured a little long still finds the echo inside the filter.
constexpr int LEAD_MS = 2;
// The far end's timeline: about 2.7 s at 48 kHz, a power of two.
constexpr int64_t TIMELINE = 1 << 17;
// A capture time further than this from where the last block ended is a
// new start (a drop, a stall); nearer is the clock's wobble.
constexpr int RESYNC_MS = 2;

}  // namespace

struct VoiceCanceller {
    SpeexEchoState* echo = nullptr;
    int block = 0, lead = 0, resync = 0;
    int64_t round_trip = 0;
    std::vector<float> timeline = std::vector<float>(TIMELINE, 0.0f);
    int64_t consumed = INT64_MIN;  // timeline positions before this are gone
    std::vector<spx_int16_t> near, far, clean;  // one block
    int pending = 0;               // capture frames waiting for a whole block
    int64_t next_at = INT64_MIN;   // where the capture's next frame lies
    std::vector<float> out;        // cleaned frames not yet handed out
    size_t out_read = 0;
};

namespace {

inline spx_int16_t to_pcm(float v) {
    return static_cast<spx_int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

// The reference for the block whose first capture frame lies at `at`: what
// was heard a round trip earlier, from a little later on (so the echo comes
// that much after its reference: the filter has the room to find it);
// taken off the timeline.
void take_reference(VoiceCanceller* c, int64_t at) {
    int64_t from = at - c->round_trip + c->lead;
    for (int i = 0; i < c->block; ++i) {
        int64_t p = from + i;
        float v = 0;
        if (p >= c->consumed) {
            float& slot = c->timeline[static_cast<size_t>(p & (TIMELINE - 1))];
            v = slot;
            slot = 0;
        }
        c->far[static_cast<size_t>(i)] = to_pcm(v);
    }
    c->consumed = std::max(c->consumed, from + c->block);
}

void run_block(VoiceCanceller* c) {
    take_reference(c, c->next_at - c->block);
    speex_echo_cancellation(c->echo, c->near.data(), c->far.data(), c->clean.data());
    for (spx_int16_t s : c->clean) c->out.push_back(static_cast<float>(s) / 32768.0f);
}

}  // namespace

VoiceCanceller* voice_canceller_new(int rate, int tail_ms) {
    if (rate <= 0 || tail_ms <= 0) return nullptr;
    auto* c = new VoiceCanceller;
    c->block = rate * BLOCK_MS_X10 / 10000;
    c->lead = rate * LEAD_MS / 1000;
    c->resync = rate * RESYNC_MS / 1000;
    c->echo = speex_echo_state_init(c->block, rate * tail_ms / 1000 + c->lead);
    if (!c->echo) {
        delete c;
        return nullptr;
    }
    speex_echo_ctl(c->echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    c->near.assign(static_cast<size_t>(c->block), 0);
    c->far.assign(static_cast<size_t>(c->block), 0);
    c->clean.assign(static_cast<size_t>(c->block), 0);
    // The output runs a block behind: every call gets as much as it gave.
    c->out.assign(static_cast<size_t>(c->block), 0.0f);
    c->out.reserve(static_cast<size_t>(c->block) * 64);
    return c;
}

void voice_canceller_free(VoiceCanceller* c) {
    if (!c) return;
    speex_echo_state_destroy(c->echo);
    delete c;
}

void voice_canceller_set_round_trip(VoiceCanceller* c, int64_t frames) { c->round_trip = std::max<int64_t>(frames, 0); }

void voice_canceller_play(VoiceCanceller* c, const float* far, int frames, int64_t heard_at) {
    for (int i = 0; i < frames; ++i) {
        int64_t p = heard_at + i;
        // Past the reference already taken, or so far ahead it would land
        // on what is still to be taken: of no use.
        if (p < c->consumed || (c->consumed != INT64_MIN && p >= c->consumed + TIMELINE)) continue;
        c->timeline[static_cast<size_t>(p & (TIMELINE - 1))] += far[i];
    }
}

void voice_canceller_capture(VoiceCanceller* c, const float* near, int frames, int64_t captured_at, float* out) {
    if (c->next_at == INT64_MIN || std::llabs(captured_at - c->next_at) > c->resync) {
        // The partial block is dropped: silence in its place keeps the
        // output as long as the input.
        c->out.insert(c->out.end(), static_cast<size_t>(c->pending), 0.0f);
        c->next_at = captured_at;
        c->pending = 0;
    }
    for (int i = 0; i < frames; ++i) {
        c->near[static_cast<size_t>(c->pending++)] = to_pcm(near[i]);
        ++c->next_at;
        if (c->pending == c->block) {
            run_block(c);
            c->pending = 0;
        }
    }
    std::copy(c->out.begin() + static_cast<long>(c->out_read), c->out.begin() + static_cast<long>(c->out_read) + frames, out);
    c->out_read += static_cast<size_t>(frames);
    c->out.erase(c->out.begin(), c->out.begin() + static_cast<long>(c->out_read));
    c->out_read = 0;
}

int voice_canceller_delay(const VoiceCanceller* c) { return c->block; }
