/*
 * Computes the demo instruments as 8-bit waveforms from sines, decays and noise. Each sound is
 * first built in doubles at any convenient level, then to_bytes scales it to a chosen peak, so
 * only the relative levels within a wave matter. Noise generators are local to each sound, so the
 * order of the calls in synth_instruments does not affect the bytes. Only the lead gets a loop;
 * the others fade out to their end.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double PI = 3.14159265358979323846;
// Paula's playback rates for C-2 and C-3 on a PAL machine.
constexpr double RATE_C2 = 7093789.2 / (428 * 2);
constexpr double RATE_C3 = 7093789.2 / (214 * 2);

// Fixed noise so that every build makes byte-identical modules.
struct Noise {
    uint32_t state = 0x2545F491u;
};

double noise_next(Noise& n) {
    // The unsigned product wraps modulo 2^32 by design. The low 8 bits, the least random in such a
    // generator, are dropped, and the other 24 map to -1 up to just below 1.
    n.state = n.state * 1664525u + 1013904223u;
    return static_cast<double>(n.state >> 8) / 8388608.0 - 1.0;
}

std::vector<int8_t> to_bytes(const std::vector<double>& wave, double peak) {
    // The tiny floor avoids a division by zero on a silent wave. With a top of 1.5 and a peak of
    // 112, -0.75 becomes -56; peak must not exceed 127.
    double top = 1e-9;
    for (double v : wave) top = std::max(top, std::fabs(v));
    // An odd wave gets one zero byte more, because modules count sample lengths in 16-bit words.
    std::vector<int8_t> out(wave.size() + (wave.size() & 1), 0);
    for (size_t i = 0; i < wave.size(); ++i)
        out[i] = static_cast<int8_t>(std::lround(wave[i] / top * peak));
    return out;
}

// phase counts whole cycles, not radians, so the result repeats whenever phase grows by 1.
double harmonics(const double* amp, int count, double phase) {
    double v = 0;
    for (int k = 0; k < count; ++k) v += amp[k] * std::sin(2 * PI * (k + 1) * phase);
    return v;
}

// A soft, reedy tone that swells into a gentle vibrato and sustains on a
// loop of whole vibrato and waveform cycles, so the loop is seamless.
ModSample make_lead() {
    const double amp[] = {1.0, 0.18, 0.33, 0.06, 0.12, 0.03, 0.05};
    const int cycle = 32, vib = 2048, loop_start = 2 * vib, length = 3 * vib;
    const double depth = 0.006 * vib / (2 * PI);  // +-0.6% in pitch
    std::vector<double> w(length);
    for (int t = 0; t < length; ++t) {
        double env = t < 40 ? t / 40.0 : 0.7 + 0.3 * std::exp(-(t - 40) / 500.0);
        // Freezing the envelope keeps both ends of the loop at the same level. The vibrato depth
        // below is likewise constant by then, as its ramp ends at t = 3400 and the loop starts at
        // 4096.
        if (t >= loop_start) env = 0.7 + 0.3 * std::exp(-(loop_start - 40) / 500.0);
        double d = depth * std::clamp((t - 1400) / 2000.0, 0.0, 1.0);
        double phase = (t + d * std::sin(2 * PI * t / vib)) / cycle;
        w[t] = env * harmonics(amp, 7, phase);
    }
    ModSample s{"lead", to_bytes(w, 112), 52, 1, loop_start, vib};
    return s;
}

// A decaying string with its upper partials dying first.
std::vector<double> plucked(int cycle, int length, double tau, const double* amp, int count) {
    std::vector<double> w(length);
    for (int t = 0; t < length; ++t) {
        double v = 0;
        for (int k = 0; k < count; ++k)
            v += amp[k] * std::exp(-t / (tau / (1 + 0.7 * k))) *
                 std::sin(2 * PI * (k + 1) * t / cycle);
        double attack = std::min(1.0, t / 12.0);
        double fade = std::min(1.0, (length - t) / 256.0);
        w[t] = v * attack * fade;
    }
    return w;
}

ModSample make_pluck() {
    const double amp[] = {1.0, 0.55, 0.35, 0.2, 0.12, 0.07};
    return ModSample{"pluck", to_bytes(plucked(32, 8192, 2600, amp, 6), 118), 24, 1, 0, 0};
}

ModSample make_bass() {
    const double amp[] = {1.0, 0.4, 0.15, 0.08};
    return ModSample{"bass", to_bytes(plucked(64, 8192, 3500, amp, 4), 120), 44, 1, 0, 0};
}

// A pitch-swept sine thump, for playing at C-2.
ModSample make_kick() {
    const double rate = RATE_C2;
    const int length = static_cast<int>(0.29 * rate);
    std::vector<double> w(length);
    Noise n;
    double phase = 0;
    for (int i = 0; i < length; ++i) {
        double t = i / rate;
        // The phase is summed step by step because the frequency slides from 155 Hz towards 45 Hz;
        // multiplying the current frequency by t would bend the pitch wrongly.
        phase += (45 + 110 * std::exp(-t / 0.03)) / rate;
        double click = t < 0.002 ? 0.3 * noise_next(n) : 0;
        w[i] = std::exp(-t / 0.09) * std::sin(2 * PI * phase) + click;
        w[i] *= std::min(1.0, (length - i) / 64.0);
    }
    return ModSample{"kick", to_bytes(w, 120), 48, 0, 0, 0};
}

ModSample make_snare() {
    const double rate = RATE_C2;
    const int length = static_cast<int>(0.18 * rate);
    std::vector<double> w(length);
    Noise n;
    double smooth = 0;
    for (int i = 0; i < length; ++i) {
        double t = i / rate;
        smooth = 0.6 * smooth + 0.4 * noise_next(n);
        w[i] = std::exp(-t / 0.05) * smooth + 0.5 * std::exp(-t / 0.04) * std::sin(2 * PI * 190 * t);
        w[i] *= std::min(1.0, (length - i) / 64.0);
    }
    return ModSample{"snare", to_bytes(w, 110), 22, 0, 0, 0};
}

// High-passed noise with a fast decay, for playing at C-3.
std::vector<int8_t> hat_wave() {
    const double rate = RATE_C3;
    const int length = static_cast<int>(0.085 * rate);
    std::vector<double> w(length);
    Noise n;
    n.state = 0x9E3779B9u;
    double last = 0;
    for (int i = 0; i < length; ++i) {
        double x = noise_next(n);
        // Subtracting the previous noise value cancels slow changes and leaves the hiss.
        w[i] = std::exp(-(i / rate) / 0.025) * (x - last) * 0.5;
        w[i] *= std::min(1.0, (length - i) / 64.0);
        last = x;
    }
    return to_bytes(w, 110);
}

}  // namespace

std::vector<ModSample> synth_instruments() {
    // Sized by the highest sample number, so a new sample numbered above it must change this; slot
    // n - 1 holds sample n.
    std::vector<ModSample> s(SMP_SOFT_HAT);
    s[SMP_LEAD - 1] = make_lead();
    s[SMP_PLUCK - 1] = make_pluck();
    s[SMP_BASS - 1] = make_bass();
    s[SMP_KICK - 1] = make_kick();
    s[SMP_SNARE - 1] = make_snare();
    s[SMP_HAT - 1] = ModSample{"hat", hat_wave(), 14, 0, 0, 0};
    s[SMP_SOFT_HAT - 1] = ModSample{"soft hat", hat_wave(), 8, 0, 0, 0};
    return s;
}
