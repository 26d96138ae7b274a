// Compares a capture of the player's sound (SDL's disk output: signed 16-bit
// little-endian, mono) with the module rendered here by libxmp, once with
// every channel and once with the module's fourth channel silent.
//
//   e2e_mute_compare <capture> <module> <rate> <seconds> [<key> <tempo>]
//
// Finds the capture's offset against the renders (the output may start a
// little before the first tick), then prints the normalised correlation of
// the capture with each render over the given seconds:
//   "offset=N with_melody=C1 without_melody=C2"
// With a key (semitones) and a tempo (percent) the renders have the notes
// moved and the pace changed as the player does it, and the line ends with
// the capture's likeness to the plain module as well: " plain=C3".
// Exits 2 when a file cannot be read or the module cannot be rendered.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/capture_compare.h"

int main(int argc, char** argv) {
    if (argc != 5 && argc != 7) {
        std::fprintf(stderr, "usage: e2e_mute_compare <capture> <module> <rate> <seconds> [<key> <tempo>]\n");
        return 2;
    }
    const bool keyed = argc == 7;
    const int key = keyed ? std::atoi(argv[5]) : 0;
    const int tempo = keyed ? std::atoi(argv[6]) : 100;
    const int rate = std::atoi(argv[3]);
    const double seconds = std::atof(argv[4]);
    const std::vector<double> capture = capture_read(argv[1]);
    const size_t length = static_cast<size_t>(seconds * rate);
    const size_t max_offset = static_cast<size_t>(rate / 4);
    if (capture.size() < length + max_offset / 2 || rate <= 0) {
        std::fprintf(stderr, "capture too short: %zu samples\n", capture.size());
        return 2;
    }
    const std::vector<double> with_melody = capture_render_keyed(argv[2], rate, length, false, key, tempo);
    const std::vector<double> without_melody = capture_render_keyed(argv[2], rate, length, true, key, tempo);
    if (with_melody.empty()) {
        std::fprintf(stderr, "cannot render %s\n", argv[2]);
        return 2;
    }
    // The offset that best lines the capture up with either render, first
    // on a coarse grid of samples, then exactly around the best.
    const size_t from = length / 10;
    size_t best = 0;
    double best_c = -2;
    for (size_t off = 0; off <= max_offset; ++off) {
        double c = std::max(capture_correlation(capture, without_melody, off, from, length, 16),
                            capture_correlation(capture, with_melody, off, from, length, 16));
        if (c > best_c) best_c = c, best = off;
    }
    std::printf("offset=%zu with_melody=%.4f without_melody=%.4f", best,
                capture_correlation(capture, with_melody, best, from, length),
                capture_correlation(capture, without_melody, best, from, length));
    if (keyed) {
        const std::vector<double> plain = capture_render(argv[2], rate, length, false);
        std::printf(" plain=%.4f", capture_correlation(capture, plain, best, from, length));
    }
    std::printf("\n");
    return 0;
}
