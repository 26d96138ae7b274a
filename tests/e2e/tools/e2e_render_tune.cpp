// A singer's recording for the end-to-end tests of the score: libxmp's
// render of one channel of a module alone (the others silent), prepared as
// the player prepares it, with every note moved by some semitones and cents,
// and white noise over it when asked. The move is libxmp's plain MOD mode,
// which keeps no Protracker period limits, so an octave down or three
// semitones up of a tune near the range's ends is still that tune; the
// cents go into every sample's finetune, which that mode plays in 128ths of
// a semitone, so the notes keep their length.
//
//   e2e_render_tune <module> <channel 0..3> <semitones> <rate> <seconds> <out.raw>
//                   [cents [noise dB]]
//
// The noise is white, over the whole recording, at its level in dB against
// the tune's while it sounds (the rms of its 10 ms stretches within 20 dB
// of the loudest). Writes raw signed 16-bit mono at the rate, and prints
// "onset=S": the second at which the whole module (every channel, unmoved,
// as the player plays it) first sounds, for the singer to start with the song.
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "player/mod_render.h"

namespace {

// Loud enough to be the music and not a resampler's ripple; e2e_singer
// listens for the same.
constexpr int SOUND = 500;

std::vector<int16_t> render(const char* module, int rate, double seconds, int channel, int semitones,
                            double cents, bool alone) {
    std::vector<int16_t> out;
    xmp_context ctx = xmp_create_context();
    if (xmp_load_module(ctx, module) != 0) return out;
    xmp_module_info info;
    xmp_get_module_info(ctx, &info);
    mod_prepare_module(info.mod, 1);
    for (int i = 0; i < info.mod->ins; ++i)
        for (int k = 0; k < info.mod->xxi[i].nsm; ++k) info.mod->xxi[i].sub[k].fin += static_cast<int>(std::lround(cents * 1.28));
    for (int t = 0; t < info.mod->trk; ++t) {
        xmp_track* track = info.mod->xxt[t];
        for (int r = 0; track && r < track->rows; ++r) {
            xmp_event& e = track->event[r];
            if (e.note > 0 && e.note <= XMP_MAX_KEYS) e.note = static_cast<uint8_t>(e.note + semitones);
        }
    }
    xmp_start_player(ctx, rate, XMP_FORMAT_MONO);
    xmp_set_player(ctx, XMP_PLAYER_MODE, alone ? XMP_MODE_MOD : XMP_MODE_PROTRACKER);
    if (alone)
        for (int c = 0; c < 4; ++c) xmp_channel_mute(ctx, c, c != channel);
    size_t want = static_cast<size_t>(seconds * rate);
    while (out.size() < want && xmp_play_frame(ctx) == 0) {
        xmp_frame_info fi;
        xmp_get_frame_info(ctx, &fi);
        if (fi.loop_count > 0) break;
        const int16_t* samples = static_cast<const int16_t*>(fi.buffer);
        out.insert(out.end(), samples, samples + fi.buffer_size / 2);
    }
    out.resize(want, 0);
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    return out;
}

// The rms of the stretches where the tune sounds.
double sounding_rms(const std::vector<int16_t>& x, int rate) {
    const size_t block = static_cast<size_t>(rate / 100);
    std::vector<double> powers;
    for (size_t at = 0; at + block <= x.size(); at += block) {
        double sum = 0;
        for (size_t i = at; i < at + block; ++i) sum += double(x[i]) * x[i];
        powers.push_back(sum / double(block));
    }
    double loudest = powers.empty() ? 0 : *std::max_element(powers.begin(), powers.end());
    double sum = 0;
    int count = 0;
    for (double p : powers)
        if (p > 0 && p >= loudest / 100) sum += p, ++count;
    return count > 0 ? std::sqrt(sum / count) : 0;
}

void add_noise(std::vector<int16_t>* x, double rms) {
    std::mt19937 random(7);
    std::normal_distribution<double> gauss(0.0, rms);
    for (int16_t& v : *x) v = static_cast<int16_t>(std::clamp(std::lround(v + gauss(random)), -32768L, 32767L));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7 || argc > 9) {
        std::fprintf(stderr,
                     "usage: e2e_render_tune <module> <channel> <semitones> <rate> <seconds> <out.raw> "
                     "[cents [noise dB]]\n");
        return 2;
    }
    int channel = std::atoi(argv[2]), semitones = std::atoi(argv[3]), rate = std::atoi(argv[4]);
    double seconds = std::atof(argv[5]);
    double cents = argc > 7 ? std::atof(argv[7]) : 0;
    std::vector<int16_t> tune = render(argv[1], rate, seconds, channel, semitones, cents, true);
    std::vector<int16_t> whole = render(argv[1], rate, seconds, channel, 0, 0, false);
    if (tune.empty() || whole.empty()) {
        std::fprintf(stderr, "e2e_render_tune: cannot render %s\n", argv[1]);
        return 1;
    }
    if (argc > 8) add_noise(&tune, sounding_rms(tune, rate) * std::pow(10.0, std::atof(argv[8]) / 20));
    size_t onset = 0;
    while (onset < whole.size() && std::abs(whole[onset]) < SOUND) ++onset;
    FILE* f = std::fopen(argv[6], "wb");
    if (!f || std::fwrite(tune.data(), 2, tune.size(), f) != tune.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "e2e_render_tune: cannot write %s\n", argv[6]);
        return 1;
    }
    std::printf("onset=%.6f\n", static_cast<double>(onset) / rate);
    return 0;
}
