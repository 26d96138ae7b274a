// A sample's own pitch against the key cantovo-kar rendered it at, over the
// General MIDI programs a tune can be played on (0..111; the rest are
// percussion and sound effects) at four keys a singer's range apart, and
// its drums. Counts the samples within 20 cents of the key, those right but
// for their octave (the score folds octaves, so these score alike), those
// further off, and those found unpitched; then the time one sample takes.
//
//   bench_kar_sample_pitch
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kar_music.h"
#include "kar_synth.h"
#include "score/sample_pitch.h"

namespace {

struct Rendered {
    std::vector<float> x;
    int loop_start = 0, loop_end = 0;
};

Rendered render(KarSynth* synth, const KarSound& sound) {
    KarSample s = kar_synth_render(synth, sound, 40000);
    Rendered r;
    for (int8_t v : s.sample.data) r.x.push_back(v / 128.0f);
    r.loop_start = int(s.sample.loop_start);
    r.loop_end = int(s.sample.loop_start + s.sample.loop_length);
    return r;
}

}  // namespace

int main() {
    std::string error;
    KarSynth* synth = kar_synth_open(CANTOVO_SOUNDFONT, &error);
    if (!synth) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    int near = 0, octave = 0, off = 0, unpitched = 0, total = 0;
    double seconds = 0;
    for (int program = 0; program < 112; ++program)
        for (int key : {43, 55, 67, 79}) {
            Rendered r = render(synth, {false, program, {key}});
            auto t0 = std::chrono::steady_clock::now();
            SamplePitch p = sample_pitch_estimate(r.x.data(), int(r.x.size()), r.loop_start,
                                                  r.loop_end, KAR_SAMPLE_RATE);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            ++total;
            double cents = p.pitched ? 1200 * std::log2(p.hz / (440 * std::exp2((key - 69) / 12.0))) : 0;
            const char* verdict = "near";
            if (!p.pitched)
                ++unpitched, verdict = "unpitched";
            else if (std::fabs(cents) <= 20)
                ++near;
            else if (std::fabs(std::remainder(cents, 1200)) <= 20)
                ++octave, verdict = "octave";
            else
                ++off, verdict = "off";
            if (verdict[0] != 'n')
                std::printf("  program %3d key %d: %-9s %+8.1f cents\n", program, key, verdict, cents);
        }
    std::printf("%d samples: %d within 20 cents, %d in another octave, %d off, %d unpitched\n",
                total, near, octave, off, unpitched);
    std::printf("%.0f us a sample on average\n", 1e6 * seconds / total);

    int drums = 0, drums_pitched = 0;
    for (int key = 35; key <= 59; ++key) {
        Rendered r = render(synth, {true, 0, {key}});
        SamplePitch p = sample_pitch_estimate(r.x.data(), int(r.x.size()), r.loop_start,
                                              r.loop_end, KAR_SAMPLE_RATE);
        ++drums;
        if (p.pitched) {
            ++drums_pitched;
            std::printf("  drum key %d: pitched, %.1f Hz\n", key, p.hz);
        }
    }
    std::printf("%d drums (keys 35..59): %d pitched\n", drums, drums_pitched);
    kar_synth_close(synth);
    return 0;
}
