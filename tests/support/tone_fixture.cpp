#include "support/tone_fixture.h"

#include <cmath>
#include <random>

namespace {

ToneWander wander_of(std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0, 1);
    ToneWander w;
    for (int i = 0; i < 3; ++i) {
        w.rate[i] = 2 * M_PI * (1.5 + 5 * unit(random));
        w.phase[i] = 2 * M_PI * unit(random);
    }
    return w;
}

}  // namespace

ToneWander tone_wander(uint32_t seed) {
    std::mt19937 random(seed);
    return wander_of(random);
}

double tone_wander_at(const ToneWander& w, double t) {
    double sum = 0;
    for (int i = 0; i < 3; ++i) sum += std::sin(w.rate[i] * t + w.phase[i]);
    return sum / 3;
}

double tone_harmonics_at(const std::vector<double>& harmonics, double phase) {
    // sin(n phase) for every harmonic by the Chebyshev recurrence.
    double c = std::cos(phase), before = 0, at = std::sin(phase), v = 0;
    for (double h : harmonics) {
        v += h * at;
        double next = 2 * c * at - before;
        before = at;
        at = next;
    }
    return v;
}

double tone_hz_of_midi(double midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12); }

std::vector<double> tone_sine() { return {1.0}; }

std::vector<double> tone_sawtooth(double hz, double rate) {
    std::vector<double> h;
    // Harmonics at or above half the rate would fold back as false pitches: 10000 Hz at 48000
    // keeps only two.
    for (int n = 1; n * hz < rate / 2; ++n) h.push_back(1.0 / n);
    return h;
}

// Harmonic n sits at index n - 1, so first must be at least 1; 3 to 5 gives 0, 0, 1, 1, 1.
std::vector<double> tone_band(int first, int last) {
    std::vector<double> h(last, 0.0);
    for (int n = first; n <= last; ++n) h[n - 1] = 1.0;
    return h;
}

ToneSpec tone_voice(double hz, double rate, size_t frames, uint32_t seed) {
    // Formants of "ah" (Hz) and their bandwidths.
    const double formant[4] = {730, 1090, 2440, 3400}, width[4] = {80, 90, 120, 150};
    ToneSpec s;
    s.hz = hz;
    s.rate = rate;
    s.frames = frames;
    s.seed = seed;
    for (int n = 1; n * hz < std::min(5000.0, rate / 2); ++n) {
        double f = n * hz, gain = 1.0 / n;
        for (int k = 0; k < 4; ++k) {
            double ff = formant[k] * formant[k];
            // Each formant is a resonance with gain near 1 far below it and f / width at its
            // centre, about 9 for 730 Hz with width 80.
            gain *= ff / std::sqrt((ff - f * f) * (ff - f * f) + (width[k] * f) * (width[k] * f));
        }
        s.harmonics.push_back(gain);
    }
    s.drift_cents = 6;
    s.shimmer = 0.1;
    s.breath = 0.03;
    return s;
}

std::vector<float> tone_render(const ToneSpec& spec) {
    std::mt19937 random(spec.seed);
    ToneWander pitch = wander_of(random), level = wander_of(random);
    std::normal_distribution<double> noise(0, 1);
    std::vector<double> x(spec.frames);
    double phase = 0, sum_squares = 0;
    for (size_t i = 0; i < spec.frames; ++i) {
        double t = i / spec.rate;
        double cents = spec.vibrato_cents * std::sin(2 * M_PI * spec.vibrato_hz * t) +
                       spec.drift_cents * tone_wander_at(pitch, t);
        double hz = spec.hz * std::pow(2.0, cents / 1200);
        double v = tone_harmonics_at(spec.harmonics, phase);
        v *= 1 + spec.shimmer * tone_wander_at(level, t);
        x[i] = v;
        sum_squares += v * v;
        phase = std::fmod(phase + 2 * M_PI * hz / spec.rate, 2 * M_PI);
    }
    double tone_rms = std::sqrt(sum_squares / std::max<size_t>(1, spec.frames));
    std::vector<float> out(spec.frames);
    for (size_t i = 0; i < spec.frames; ++i) {
        double v = x[i] + spec.breath * tone_rms * noise(random);
        out[i] = float(tone_rms > 0 ? v * spec.rms / tone_rms : 0);
    }
    return out;
}

std::vector<float> tone_white_noise(size_t frames, double rms, uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, rms);
    std::vector<float> out(frames);
    for (float& v : out) v = float(noise(random));
    return out;
}
