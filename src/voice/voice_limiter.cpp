#include "voice/voice_limiter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double AHEAD_MS = 1.0;
// Back to full gain with this time constant once the peaks have passed:
// slow enough not to follow a voice's own waveform (no distortion), quick
// enough that a shout does not hold the next words down.
constexpr double RELEASE_MS = 80.0;

// The gain this sample needs to stay under the ceiling.
inline float gain_needed(float x) {
    float a = std::fabs(x);
    return a > VOICE_LIMIT_CEILING ? VOICE_LIMIT_CEILING / a : 1.0f;
}

float least_needed(const VoiceLimiter& l) {
    float least = 1;
    for (float g : l.needed) least = std::min(least, g);
    return least;
}

// One sample through: the gain it gets is eased over the look-ahead, so it
// is at most what any sample within it needs when that sample comes out.
float limit_sample(VoiceLimiter* l, float x) {
    size_t n = l->delayed.size(), at = static_cast<size_t>(l->at);
    l->needed[static_cast<size_t>(l->need_at)] = gain_needed(x);
    if (++l->need_at == static_cast<int>(l->needed.size())) l->need_at = 0;
    float hold = least_needed(*l);
    l->held = hold < l->held ? hold : hold - (hold - l->held) * l->release;
    float old = l->eased[at];
    l->eased_sum += static_cast<double>(l->held) - old;
    l->eased_below += (l->held < 1.0f) - (old < 1.0f);
    l->eased[at] = l->held;
    float gain = l->eased_below == 0 ? 1.0f : static_cast<float>(l->eased_sum / static_cast<double>(n));
    float out = l->delayed[at] * gain;
    l->delayed[at] = x;
    l->at = static_cast<int>((at + 1) % n);
    return std::clamp(out, -VOICE_LIMIT_CEILING, VOICE_LIMIT_CEILING);
}

}  // namespace

void voice_limiter_init(VoiceLimiter* l, int rate) {
    l->ahead = std::max(1, static_cast<int>(std::lround(AHEAD_MS * rate / 1000.0)));
    l->delayed.assign(static_cast<size_t>(l->ahead), 0.0f);
    l->needed.assign(static_cast<size_t>(l->ahead) + 1, 1.0f);
    l->eased.assign(static_cast<size_t>(l->ahead), 1.0f);
    l->at = 0;
    l->need_at = 0;
    l->eased_sum = l->ahead;
    l->eased_below = 0;
    l->held = 1;
    l->release = static_cast<float>(std::exp(-1000.0 / (RELEASE_MS * rate)));
}

void voice_limiter_process(VoiceLimiter* l, const float* in, float* out, int frames) {
    for (int i = 0; i < frames; ++i) out[i] = limit_sample(l, in[i]);
}

int voice_limiter_delay(const VoiceLimiter* l) { return l->ahead; }
