// Loudness of a raw signed 16-bit little-endian capture (SDL's disk audio
// output), so a script can tell sound from silence.
//
//   e2e_audio_level <file>
//
// Prints "samples=N peak=P rms=R nonzero=K"; exits 2 when the file cannot
// be read.
#include <cmath>
#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: e2e_audio_level <file>\n");
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::perror(argv[1]);
        return 2;
    }
    uint64_t samples = 0, nonzero = 0;
    int peak = 0;
    double sum_squares = 0.0;
    unsigned char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) >= 2) {
        for (size_t i = 0; i + 1 < n; i += 2) {
            int16_t s = static_cast<int16_t>(buf[i] | buf[i + 1] << 8);
            int a = s < 0 ? -static_cast<int>(s) : s;
            if (a > peak) peak = a;
            if (s != 0) ++nonzero;
            sum_squares += static_cast<double>(s) * s;
            ++samples;
        }
    }
    std::fclose(f);
    double rms = samples ? std::sqrt(sum_squares / static_cast<double>(samples)) : 0.0;
    std::printf("samples=%llu peak=%d rms=%.1f nonzero=%llu\n",
                static_cast<unsigned long long>(samples), peak, rms,
                static_cast<unsigned long long>(nonzero));
    return 0;
}
