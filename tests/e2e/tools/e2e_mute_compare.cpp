// Compares a capture of the player's sound (SDL's disk output: signed 16-bit
// little-endian, mono) with the module rendered here by libxmp, once with
// every channel and once with the module's fourth channel silent.
//
//   e2e_mute_compare <capture> <module> <rate> <seconds>
//
// Finds the capture's offset against the renders (the output may start a
// little before the first tick), then prints the normalised correlation of
// the capture with each render over the given seconds:
//   "offset=N with_melody=C1 without_melody=C2"
// Exits 2 when a file cannot be read or the module cannot be rendered.
#include <xmp.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <vector>

namespace {

std::vector<double> read_capture(const char* path) {
    std::vector<double> out;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return out;
    unsigned char pair[2];
    while (std::fread(pair, 1, 2, f) == 2) out.push_back(static_cast<int16_t>(pair[0] | pair[1] << 8));
    std::fclose(f);
    return out;
}

// The module as the player starts it: Protracker mode, mono at the rate.
std::vector<double> render(const char* module, int rate, size_t samples, bool mute_fourth) {
    std::vector<double> out;
    xmp_context ctx = xmp_create_context();
    if (xmp_load_module(ctx, module) != 0) return out;
    if (xmp_start_player(ctx, rate, XMP_FORMAT_MONO) == 0) {
        xmp_set_player(ctx, XMP_PLAYER_MODE, XMP_MODE_PROTRACKER);
        if (mute_fourth) xmp_channel_vol(ctx, 3, 0);
        std::vector<int16_t> buf(4096);
        while (out.size() < samples) {
            if (xmp_play_buffer(ctx, buf.data(), static_cast<int>(buf.size() * 2), 0) != 0) break;
            for (int16_t s : buf) out.push_back(s);
        }
        xmp_end_player(ctx);
    }
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    out.resize(samples, 0.0);
    return out;
}

// Correlation of a[offset + i] with b[i] for i in [from, to).
double correlation(const std::vector<double>& a, const std::vector<double>& b, size_t offset,
                   size_t from, size_t to, size_t step = 1) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = from; i < to && offset + i < a.size() && i < b.size(); i += step) {
        double x = a[offset + i], y = b[i];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: e2e_mute_compare <capture> <module> <rate> <seconds>\n");
        return 2;
    }
    const int rate = std::atoi(argv[3]);
    const double seconds = std::atof(argv[4]);
    const std::vector<double> capture = read_capture(argv[1]);
    const size_t length = static_cast<size_t>(seconds * rate);
    const size_t max_offset = static_cast<size_t>(rate / 4);
    if (capture.size() < length + max_offset / 2 || rate <= 0) {
        std::fprintf(stderr, "capture too short: %zu samples\n", capture.size());
        return 2;
    }
    const std::vector<double> with_melody = render(argv[2], rate, length, false);
    const std::vector<double> without_melody = render(argv[2], rate, length, true);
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
        double c = std::max(correlation(capture, without_melody, off, from, length, 16),
                            correlation(capture, with_melody, off, from, length, 16));
        if (c > best_c) best_c = c, best = off;
    }
    std::printf("offset=%zu with_melody=%.4f without_melody=%.4f\n", best,
                correlation(capture, with_melody, best, from, length),
                correlation(capture, without_melody, best, from, length));
    return 0;
}
