// McLeod's pitch method. The normalised square difference of a window x of
// W samples at lag t is
//     n(t) = 2 r(t) / m(t),  r(t) = sum x[j] x[j+t],  m(t) = sum x[j]^2 + x[j+t]^2
// over the W - t pairs that overlap: 1 where the window repeats itself every
// t samples, whatever its level. r comes from one real FFT of the window
// zero-padded past its longest lag, its power spectrum and the inverse FFT
// (kissfft); m falls by two squares a lag. Before it, a Kaiser-windowed sinc
// low-pass keeps every decimation-th sample of the input.
#include "score/pitch_detect.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "score/voicing.h"

struct PitchFft {
    int size = 0;
    kiss_fftr_cfg forward = nullptr;
    kiss_fftr_cfg inverse = nullptr;
    std::vector<kiss_fft_cpx> spectrum;
    std::vector<float> correlation;  // the inverse's output, scaled by the size
};

namespace {

// Windows shorter than this hold too little of any voice to judge.
constexpr int MIN_WINDOW = 64;

// The low-pass before decimation: flat to 0.7 of the kept rate's half
// (8.4 kHz of a voice at 24 kHz, far above what pitch needs, within 0.02 dB),
// designed for 60 dB down from that half on, where what is left would fold
// back (57.8 dB at 24 kHz, as computed from the taps). Kaiser's estimate of
// the length for it, per factor of decimation: (60 - 8) / (2.285 * 2 pi * 0.15 / 2).
constexpr double PASS_SHARE = 0.7;
constexpr double STOP_DB = 60;
constexpr int TAPS_PER_FACTOR = 24;

double kaiser_beta(double stop_db) { return 0.1102 * (stop_db - 8.7); }

// The windowed sinc, its gain at 0 Hz 1. One tap of 1 without decimation.
std::vector<float> low_pass_taps(int decimation) {
    if (decimation == 1) return {1.0f};
    const int n = TAPS_PER_FACTOR * decimation + 1;
    const double cutoff = (1 + PASS_SHARE) / 2 * 0.5 / decimation;  // cycles a sample
    const double beta = kaiser_beta(STOP_DB);
    const double middle = (n - 1) / 2.0;
    std::vector<double> h(n);
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        double t = i - middle;
        double sinc = t == 0 ? 2 * cutoff : std::sin(2 * std::numbers::pi * cutoff * t) / (std::numbers::pi * t);
        double r = t / middle;
        h[i] = sinc * std::cyl_bessel_i(0.0, beta * std::sqrt(1 - r * r)) / std::cyl_bessel_i(0.0, beta);
        sum += h[i];
    }
    std::vector<float> taps(n);
    for (int i = 0; i < n; ++i) taps[i] = float(h[i] / sum);
    return taps;
}

// One kept sample from the taps' length of input, oldest first. Four sums
// side by side, so the loop is not one long chain of additions; the order is
// fixed, so the stream and a whole window give the same sample.
float filtered(const std::vector<float>& taps, const float* x) {
    const int n = int(taps.size());
    const float* h = taps.data();
    float a0 = 0, a1 = 0, a2 = 0, a3 = 0;
    int j = 0;
    for (; j + 4 <= n; j += 4) {
        a0 += h[j] * x[j];
        a1 += h[j + 1] * x[j + 1];
        a2 += h[j + 2] * x[j + 2];
        a3 += h[j + 3] * x[j + 3];
    }
    for (; j < n; ++j) a0 += h[j] * x[j];
    return (a0 + a1) + (a2 + a3);
}

struct Peak {
    float lag = 0;
    float value = 0;
};

// The parabola through a peak and its two neighbours: where it tops, and how high.
Peak peak_at(const std::vector<float>& n, int t) {
    float before = n[t - 1], at = n[t], after = n[t + 1];
    float curve = before - 2 * at + after;
    float shift = curve < 0 ? 0.5f * (before - after) / curve : 0.0f;
    return {t + shift, at - 0.25f * (before - after) * shift};
}

// The normalised difference at lags 0..max_lag + 1 of the window in d->frame
// (its mean already taken out). Returns false when the window is all zeros.
bool square_difference(PitchDetector* d, double energy) {
    PitchFft* f = d->fft;
    kiss_fftr(f->forward, d->frame.data(), f->spectrum.data());
    for (kiss_fft_cpx& c : f->spectrum) {
        c.r = c.r * c.r + c.i * c.i;
        c.i = 0;
    }
    kiss_fftri(f->inverse, f->spectrum.data(), f->correlation.data());
    const float* x = d->frame.data();
    const int w = d->length;
    double m = 2 * energy;
    if (m <= 0) return false;
    const double scale = 1.0 / f->size;
    for (int t = 0; t <= d->max_lag + 1; ++t) {
        if (t > 0) m -= double(x[t - 1]) * x[t - 1] + double(x[w - t]) * x[w - t];
        d->nsdf[t] = m > 0 ? float(2 * f->correlation[t] * scale / m) : 0.0f;
    }
    return true;
}

// McLeod's key maxima: the highest point of each stretch where the
// difference is positive, past the first stretch (lag 0's own), each
// within the range handed to visit.
template <typename Visit>
void key_maxima(const PitchDetector* d, Visit visit) {
    const std::vector<float>& n = d->nsdf;
    const int last = d->max_lag + 1;
    const float min_lag = float(d->rate) / d->config.max_hz;
    const float max_lag = float(d->rate) / d->config.min_hz;
    int t = 1;
    while (t < last && n[t] > 0) ++t;
    int best = -1;
    for (; t < last; ++t) {
        if (n[t] > 0 && (best < 0 || n[t] > n[best])) best = t;
        if (best < 0 || (n[t + 1] > 0 && t + 1 < last)) continue;
        // A stretch cut off by the search's edge while still rising has no peak in it.
        if (n[best] >= n[best + 1]) {
            Peak p = peak_at(n, best);
            if (p.lag >= min_lag && p.lag <= max_lag) visit(p);
        }
        best = -1;
    }
}

// The period: the first key maximum at least peak_share of the highest.
Peak choose_period(const PitchDetector* d) {
    float highest = 0;
    key_maxima(d, [&](const Peak& p) { highest = std::max(highest, p.value); });
    Peak chosen;
    const float threshold = d->config.peak_share * highest;
    key_maxima(d, [&](const Peak& p) {
        if (chosen.lag == 0 && highest > 0 && p.value >= threshold) chosen = p;
    });
    return chosen;
}

// The period measured again over as many of them as the search reaches: a
// peak at k periods, found within a few samples of k times the first, has
// the same error in its lag as the first, so dividing by k makes it k times
// smaller. Noise moves the first peak of a high voice by a sample or more.
float refine_period(const PitchDetector* d, const Peak& first) {
    const std::vector<float>& n = d->nsdf;
    const int last = d->max_lag + 1;
    const int reach = std::max(2, int(first.lag / 8));
    float period = first.lag;
    for (int k = 2;; ++k) {
        int centre = int(std::lround(k * period));
        if (centre + reach >= last) break;
        int top = centre - reach;
        for (int t = top + 1; t <= centre + reach; ++t)
            if (n[t] > n[top]) top = t;
        // A peak inside the reach, and still clearly periodic there.
        if (top == centre - reach || top == centre + reach) break;
        Peak p = peak_at(n, top);
        if (p.value < d->config.peak_share * first.value) break;
        period = p.lag / k;
    }
    return period;
}

PitchEstimate estimate_frame(PitchDetector* d) {
    const int w = d->length;
    double sum = 0;
    for (int i = 0; i < w; ++i) sum += d->frame[i];
    const float mean = float(sum / w);
    double energy = 0;
    for (int i = 0; i < w; ++i) {
        d->frame[i] -= mean;
        energy += double(d->frame[i]) * d->frame[i];
    }
    std::fill(d->frame.begin() + w, d->frame.end(), 0.0f);
    PitchEstimate e;
    e.rms = float(std::sqrt(energy / w));
    // Below the level the FFT is not worth its cost: nothing to score.
    if (e.rms < d->config.min_rms || !square_difference(d, energy)) return e;
    Peak p = choose_period(d);
    if (p.lag <= 0) return e;
    e.clarity = std::clamp(p.value, 0.0f, 1.0f);
    e.candidate_hz = float(d->rate) / refine_period(d, p);
    e.candidate_midi = pitch_midi_of(e.candidate_hz);
    e.voicing = voicing_of(e.clarity, e.rms);
    if (e.clarity < d->config.min_clarity) return e;
    e.voiced = true;
    e.hz = e.candidate_hz;
    e.midi = e.candidate_midi;
    return e;
}

}  // namespace

float pitch_midi_of(float hz) { return 69.0f + 12.0f * std::log2(hz / 440.0f); }

bool pitch_open(PitchDetector* d, const PitchConfig& config) {
    pitch_close(d);
    if (config.rate <= 0 || config.hop <= 0 || config.window < MIN_WINDOW ||
        !(config.min_hz > 0) || !(config.max_hz > config.min_hz) || config.decimation < 1 ||
        config.hop % config.decimation != 0)
        return false;
    std::vector<float> taps = low_pass_taps(config.decimation);
    const int taps_count = int(taps.size());
    if (taps_count > config.window) return false;
    // The kept samples whose taps lie inside the window, the last one its last sample.
    const int rate = config.rate / config.decimation;
    const int length = (config.window - taps_count) / config.decimation + 1;
    int min_lag = int(std::floor(rate / config.max_hz));
    int max_lag = int(std::ceil(rate / config.min_hz));
    // At least two periods in the window, and a neighbour each side of the shortest.
    if (min_lag < 2 || max_lag > length / 2) return false;
    PitchFft* f = new PitchFft;
    // Zero-padded past the longest lag, so the circular correlation is the linear one.
    f->size = kiss_fftr_next_fast_size_real(length + max_lag + 2);
    f->forward = kiss_fftr_alloc(f->size, 0, nullptr, nullptr);
    f->inverse = kiss_fftr_alloc(f->size, 1, nullptr, nullptr);
    d->fft = f;
    if (!f->forward || !f->inverse) {
        pitch_close(d);
        return false;
    }
    f->spectrum.resize(f->size / 2 + 1);
    f->correlation.resize(f->size);
    d->config = config;
    d->rate = rate;
    d->length = length;
    d->min_lag = min_lag;
    d->max_lag = max_lag;
    d->taps = std::move(taps);
    d->frame.assign(f->size, 0.0f);
    d->nsdf.assign(max_lag + 2, 0.0f);
    d->line.assign(2 * size_t(taps_count), 0.0f);
    d->line_at = 0;
    d->ring.assign(length, 0.0f);
    d->ring_at = 0;
    d->fed = 0;
    return true;
}

void pitch_close(PitchDetector* d) {
    if (d->fft) {
        kiss_fftr_free(d->fft->forward);
        kiss_fftr_free(d->fft->inverse);
        delete d->fft;
    }
    *d = PitchDetector{};
}

PitchEstimate pitch_estimate(PitchDetector* d, const float* window) {
    if (!d->fft) return {};
    const int step = d->config.decimation;
    const int taps_count = int(d->taps.size());
    // The k-th kept sample's taps end (length - 1 - k) steps before the window's last sample.
    const float* last = window + d->config.window - taps_count;
    for (int k = 0; k < d->length; ++k)
        d->frame[k] = filtered(d->taps, last - (d->length - 1 - k) * step);
    return estimate_frame(d);
}

namespace {

// Input samples through the low-pass into the ring of kept samples.
void pitch_take_in(PitchDetector* d, const float* samples, int count) {
    const int taps_count = int(d->taps.size());
    const int step = d->config.decimation;
    for (int i = 0; i < count; ++i) {
        d->line[d->line_at] = samples[i];
        d->line[d->line_at + taps_count] = samples[i];
        d->line_at = d->line_at + 1 == taps_count ? 0 : d->line_at + 1;
        if (++d->fed % step != 0) continue;
        d->ring[d->ring_at] = filtered(d->taps, d->line.data() + d->line_at);
        d->ring_at = d->ring_at + 1 == d->length ? 0 : d->ring_at + 1;
    }
}

}  // namespace

int pitch_feed(PitchDetector* d, const float* samples, int count, PitchEstimate* out,
               int64_t* end_sample, int max_out) {
    if (!d->fft || count <= 0) return 0;
    const int w = d->config.window;
    const int64_t hop = d->config.hop;
    // The hops this call completes with a full window behind them; only the
    // latest max_out are computed.
    const int64_t end = d->fed + count;
    const int64_t lowest = std::max<int64_t>(d->fed + 1, w);
    const int64_t due = end >= lowest ? end / hop - (lowest - 1) / hop : 0;
    int64_t skip = std::max<int64_t>(0, due - std::max(0, max_out));
    int written = 0;
    while (count > 0) {
        // Up to the next multiple of the hop.
        int n = int(std::min<int64_t>(count, hop - d->fed % hop));
        pitch_take_in(d, samples, n);
        samples += n;
        count -= n;
        if (d->fed % hop != 0 || d->fed < w) continue;
        if (skip > 0) {
            --skip;
            continue;
        }
        const int length = d->length;
        std::copy(d->ring.begin() + d->ring_at, d->ring.end(), d->frame.begin());
        std::copy(d->ring.begin(), d->ring.begin() + d->ring_at, d->frame.begin() + (length - d->ring_at));
        out[written] = estimate_frame(d);
        end_sample[written] = d->fed;
        ++written;
    }
    return written;
}
