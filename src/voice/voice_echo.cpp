#include "voice/voice_echo.h"

#include <algorithm>
#include <cmath>

namespace {

// What each preset is made of. The lines' lengths are prime-ish and apart
// (no common echo period); their gains come from the decay time.
struct EchoShape {
    double tap_ms[VOICE_ECHO_TAPS];
    float tap_gain[VOICE_ECHO_TAPS];
    double line_ms[VOICE_ECHO_LINES];
    double decay_s;
    float damping, wet;
    double repeat_ms;
    float repeat_gain;
};

constexpr EchoShape ROOM = {{7.1, 11.3, 16.9, 23.7}, {0.35f, 0.28f, -0.22f, 0.18f},
                            {29.7, 37.1, 41.1, 43.7}, 0.45, 0.25f, 0.25f, 0, 0};
constexpr EchoShape HALL = {{13.1, 21.7, 31.3, 43.9}, {0.32f, 0.27f, 0.22f, -0.18f},
                            {53.1, 61.3, 71.9, 83.3}, 1.8, 0.35f, 0.3f, 180, 0.42f};
// The longest of each kind of delay, so buffers are sized once.
constexpr double EARLY_MAX_MS = 60, LINE_MAX_MS = 90, REPEAT_MAX_MS = 200;
// Below this a tail is silence: kept out of the denormal range, where every
// operation on it would cost a hundred times more.
constexpr float FLUSH_BELOW = 1e-15f;

inline float flushed(float v) { return std::fabs(v) < FLUSH_BELOW ? 0.0f : v; }

int samples_of(double ms, int rate) { return static_cast<int>(std::lround(ms * rate / 1000.0)); }

const EchoShape* shape_of(VoiceEchoPreset p) {
    return p == VOICE_ECHO_ROOM ? &ROOM : p == VOICE_ECHO_HALL ? &HALL : nullptr;
}

void clear_line(VoiceEchoLine* l) {
    std::fill(l->buffer.begin(), l->buffer.end(), 0.0f);
    l->at = 0;
    l->damped = 0;
}

void size_line(VoiceEchoLine* l, int samples, float gain) {
    l->buffer.assign(static_cast<size_t>(std::max(samples, 1)), 0.0f);
    l->at = 0;
    l->damped = 0;
    l->gain = gain;
}

// The line's output now; the value written in its place comes back one
// length later.
inline float line_read(const VoiceEchoLine& l) { return l.buffer[static_cast<size_t>(l.at)]; }

inline void line_write(VoiceEchoLine* l, float v) {
    l->buffer[static_cast<size_t>(l->at)] = flushed(v);
    if (++l->at == static_cast<int>(l->buffer.size())) l->at = 0;
}

// One sample of the voice (level applied) in, the voice and its echo out.
float echo_sample(VoiceEcho* e, float x) {
    int size = static_cast<int>(e->early.size());
    e->early[static_cast<size_t>(e->early_at)] = x;
    float early = 0;
    for (int k = 0; k < VOICE_ECHO_TAPS; ++k) {
        int at = e->early_at - e->tap[k];
        early += e->tap_gain[k] * e->early[static_cast<size_t>(at < 0 ? at + size : at)];
    }
    if (++e->early_at == size) e->early_at = 0;
    float repeat = 0;
    if (e->repeat.gain > 0) {
        repeat = line_read(e->repeat);
        line_write(&e->repeat, x + e->repeat.gain * repeat);
    }
    // The network: each line low-passed, mixed by a Householder reflection
    // (lossless, so the decay is the lines' gains alone), fed the reflections.
    float into = 0.5f * x + early + repeat, sum = 0;
    for (VoiceEchoLine& l : e->line) {
        l.damped = flushed((1 - e->damping) * line_read(l) + e->damping * l.damped);
        sum += l.damped;
    }
    for (VoiceEchoLine& l : e->line) line_write(&l, l.gain * (l.damped - 0.5f * sum) + into);
    return x + early + repeat + e->wet * sum;
}

}  // namespace

void voice_echo_init(VoiceEcho* e, int rate) {
    e->rate = rate;
    e->level = 1;
    e->early.assign(static_cast<size_t>(samples_of(EARLY_MAX_MS, rate)), 0.0f);
    for (VoiceEchoLine& l : e->line) l.buffer.reserve(static_cast<size_t>(samples_of(LINE_MAX_MS, rate)));
    e->repeat.buffer.reserve(static_cast<size_t>(samples_of(REPEAT_MAX_MS, rate)));
    voice_echo_set(e, VOICE_ECHO_OFF);
}

void voice_echo_set(VoiceEcho* e, VoiceEchoPreset preset) {
    e->preset = preset;
    std::fill(e->early.begin(), e->early.end(), 0.0f);
    e->early_at = 0;
    const EchoShape* s = shape_of(preset);
    if (!s) {
        for (VoiceEchoLine& l : e->line) clear_line(&l);
        clear_line(&e->repeat);
        return;
    }
    for (int k = 0; k < VOICE_ECHO_TAPS; ++k) {
        e->tap[k] = samples_of(s->tap_ms[k], e->rate);
        e->tap_gain[k] = s->tap_gain[k];
    }
    for (int k = 0; k < VOICE_ECHO_LINES; ++k) {
        int n = samples_of(s->line_ms[k], e->rate);
        // -60 dB after decay_s: each pass of n samples takes its share.
        size_line(&e->line[k], n, static_cast<float>(std::pow(10.0, -3.0 * n / (s->decay_s * e->rate))));
    }
    e->damping = s->damping;
    e->wet = s->wet;
    size_line(&e->repeat, samples_of(s->repeat_ms, e->rate), s->repeat_gain);
}

VoiceEchoPreset voice_echo_next(VoiceEchoPreset preset) {
    return preset == VOICE_ECHO_OFF ? VOICE_ECHO_ROOM : preset == VOICE_ECHO_ROOM ? VOICE_ECHO_HALL : VOICE_ECHO_OFF;
}

void voice_echo_process(VoiceEcho* e, const float* in, float* out, int frames, float level) {
    float from = e->level, step = frames > 0 ? (level - from) / static_cast<float>(frames) : 0;
    for (int i = 0; i < frames; ++i) {
        // The last sample lands on the level exactly, whatever the rounding.
        float g = i + 1 == frames ? level : from + step * static_cast<float>(i + 1);
        float x = in[i] * g;
        out[i] = e->preset == VOICE_ECHO_OFF ? x : echo_sample(e, x);
    }
    if (frames > 0) e->level = level;
}

double voice_echo_decay_seconds(VoiceEchoPreset preset) {
    const EchoShape* s = shape_of(preset);
    return s ? s->decay_s : 0.0;
}
