// Where, in a capture of a song during which "Track 1" was clicked and then
// Stop, the sound stopped being the whole module, became the module without
// its fourth channel, and fell silent.
//
//   e2e_mute_switch <capture> <module> <rate>
//
// The capture (raw signed 16-bit mono at the rate) is lined up with libxmp's
// render of the module, then read in 20 ms windows, each taken as the whole
// module,
// the module without channel 4, both (the melody rests), silence, or
// neither (a window where the change falls, or a fault). Prints
//   "shift=O switch=T1 silent=T2 full=A muted=B both=C neither=D full_after=E"
// with T1 the first muted window and T2 the start of the final silence, in
// seconds from the capture's start (-1 when not seen), the windows of each
// kind, and E the whole-module windows after the switch. Exits 2 when a
// file cannot be read or holds no sound.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/capture_compare.h"

namespace {

constexpr double SOUND = 64.0;  // a sample this loud is sound, not noise
constexpr double CLOSE = 0.02;  // a render matches when the rest is this small

size_t first_sound(const std::vector<double>& v) {
    for (size_t i = 0; i < v.size(); ++i)
        if (std::fabs(v[i]) > SOUND) return i;
    return v.size();
}

double rms(const std::vector<double>& a, size_t from, size_t n, const std::vector<double>* b,
           size_t b_from) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        double x = a[from + i] - (b ? (*b)[b_from + i] : 0.0);
        sum += x * x;
    }
    return std::sqrt(sum / static_cast<double>(n));
}

// Mean loudness of each block of samples: a coarse view to line two
// recordings up by.
std::vector<double> envelope(const std::vector<double>& v, size_t block) {
    std::vector<double> e(v.size() / block, 0.0);
    for (size_t k = 0; k < e.size(); ++k) {
        double sum = 0;
        for (size_t i = 0; i < block; ++i) sum += std::fabs(v[k * block + i]);
        e[k] = sum / static_cast<double>(block);
    }
    return e;
}

// Correlation of a[i] with b[i + shift] over i in [0, n), both with their
// means taken out; -2 when the ranges do not fit.
double shifted_correlation(const std::vector<double>& a, const std::vector<double>& b, long shift,
                           size_t n) {
    if (shift < 0 || static_cast<size_t>(shift) + n > b.size() || n > a.size() || n == 0) return -2;
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i + shift];
    ma /= static_cast<double>(n);
    mb /= static_cast<double>(n);
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        double x = a[i] - ma, y = b[i + shift] - mb;
        ab += x * y, aa += x * x, bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : -2;
}

// Render sample index = capture index + shift: the capture may begin before
// the song (shift < 0) or after its first notes (shift > 0, a server that
// was still starting its sink). Found on the envelopes of the first seconds
// of sound, then to the sample.
long line_up(const std::vector<double>& capture, size_t start, const std::vector<double>& full,
             int rate) {
    constexpr size_t BLOCK = 64;
    std::vector<double> head(capture.begin() + static_cast<long>(start), capture.end());
    std::vector<double> ec = envelope(head, BLOCK), er = envelope(full, BLOCK);
    size_t n = std::min<size_t>(ec.size(), static_cast<size_t>(3 * rate) / BLOCK);
    long best = 0;
    double best_c = -3;
    for (long k = 0; k + static_cast<long>(n) <= static_cast<long>(er.size()); ++k) {
        double c = shifted_correlation(ec, er, k, n);
        if (c > best_c) best_c = c, best = k;
    }
    long coarse = best * static_cast<long>(BLOCK);
    size_t m = std::min<size_t>(head.size(), static_cast<size_t>(rate));
    best_c = -3;
    long fine = coarse;
    for (long d = -2 * static_cast<long>(BLOCK); d <= 2 * static_cast<long>(BLOCK); ++d) {
        double c = shifted_correlation(head, full, coarse + d, m);
        if (c > best_c) best_c = c, fine = coarse + d;
    }
    return fine - static_cast<long>(start);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: e2e_mute_switch <capture> <module> <rate>\n");
        return 2;
    }
    const int rate = std::atoi(argv[3]);
    const std::vector<double> capture = capture_read(argv[1]);
    const size_t start = first_sound(capture);
    if (rate <= 0 || start >= capture.size()) {
        std::fprintf(stderr, "no sound in %s\n", argv[1]);
        return 2;
    }
    // The render reaches as far as the capture could lie into the song.
    const size_t length = capture.size() + static_cast<size_t>(10 * rate);
    const std::vector<double> full = capture_render(argv[2], rate, length, false);
    const std::vector<double> muted = capture_render(argv[2], rate, length, true);
    if (full.empty()) {
        std::fprintf(stderr, "cannot render %s\n", argv[2]);
        return 2;
    }
    const long shift = line_up(capture, start, full, rate);
    const size_t window = static_cast<size_t>(rate / 50);

    // Windows of each kind: whole module, without channel 4, both (the
    // melody rests), neither; and whole-module windows after the switch.
    int full_only = 0, muted_only = 0, both = 0, neither = 0, full_after = 0;
    double switch_at = -1, silent_at = -1;
    for (size_t c = start; c + window <= capture.size(); c += window) {
        long r = static_cast<long>(c) + shift;
        if (r < 0 || static_cast<size_t>(r) + window > full.size()) continue;
        size_t ri = static_cast<size_t>(r);
        double t = static_cast<double>(c) / rate;
        double signal = rms(capture, c, window, nullptr, 0);
        if (signal < SOUND / 4) {
            if (silent_at < 0) silent_at = t;
            continue;
        }
        silent_at = -1;
        double loudest = std::max({signal, rms(full, ri, window, nullptr, 0), 1.0});
        bool is_full = rms(capture, c, window, &full, ri) < CLOSE * loudest;
        bool is_muted = rms(capture, c, window, &muted, ri) < CLOSE * loudest;
        if (is_full && is_muted) {
            ++both;
        } else if (is_full) {
            ++full_only;
            if (switch_at >= 0) ++full_after;
        } else if (is_muted) {
            ++muted_only;
            if (switch_at < 0) switch_at = t;
        } else {
            ++neither;
        }
    }
    std::printf("shift=%ld switch=%.3f silent=%.3f full=%d muted=%d both=%d neither=%d full_after=%d\n",
                shift, switch_at, silent_at, full_only, muted_only, both, neither, full_after);
    return 0;
}
