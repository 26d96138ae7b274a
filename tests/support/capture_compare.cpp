/*
 * Brings a raw capture and a libxmp rendering of a module to the same form, doubles at 16-bit
 * scale, and measures how alike they are. Notes are moved in the loaded module before the player
 * starts, and the sound is then gathered block by block. Input that cannot be read gives an empty
 * vector, whose correlation is 0.
 */
#include "support/capture_compare.h"

#include <xmp.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

std::vector<double> capture_read(const std::string& path) {
    std::vector<double> out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    // Low byte first; an odd byte at the end of the file fills no pair and is dropped.
    unsigned char pair[2];
    while (std::fread(pair, 1, 2, f) == 2) out.push_back(static_cast<int16_t>(pair[0] | pair[1] << 8));
    std::fclose(f);
    return out;
}

namespace {

void move_notes(xmp_context ctx, int key) {
    if (key == 0) return;
    xmp_module_info info;
    xmp_get_module_info(ctx, &info);
    for (int t = 0; t < info.mod->trk; ++t) {
        xmp_track* track = info.mod->xxt[t];
        for (int r = 0; track && r < track->rows; ++r) {
            unsigned char& note = track->event[r].note;
            // Zero is an empty cell and values above XMP_MAX_KEYS are events such as key off, so
            // neither may be moved.
            if (note == 0 || note > XMP_MAX_KEYS) continue;
            int moved = note + key;
            // Notes stop at the ends of the range: 80 moved by 6 gives 86 and is stored as 84.
            note = static_cast<unsigned char>(moved < 49 ? 49 : moved > 84 ? 84 : moved);
        }
    }
}

}  // namespace

std::vector<double> capture_render(const std::string& module, int rate, size_t samples,
                                   bool mute_fourth) {
    return capture_render_keyed(module, rate, samples, mute_fourth, 0, 100);
}

std::vector<double> capture_render_keyed(const std::string& module, int rate, size_t samples,
                                         bool mute_fourth, int key, int tempo_percent) {
    std::vector<double> out;
    xmp_context ctx = xmp_create_context();
    if (xmp_load_module(ctx, module.c_str()) != 0) {
        xmp_free_context(ctx);
        return out;
    }
    move_notes(ctx, key);
    if (xmp_start_player(ctx, rate, XMP_FORMAT_MONO) == 0) {
        xmp_set_player(ctx, XMP_PLAYER_MODE, XMP_MODE_PROTRACKER);
        if (tempo_percent != 100) xmp_set_tempo_factor(ctx, 100.0 / tempo_percent);
        if (mute_fourth) xmp_channel_vol(ctx, 3, 0);
        std::vector<int16_t> buf(4096);
        while (out.size() < samples) {
            // The size is in bytes, and loop count 0 turns off loop checking, so a short module
            // repeats until there are enough samples.
            if (xmp_play_buffer(ctx, buf.data(), static_cast<int>(buf.size() * 2), 0) != 0) break;
            for (int16_t s : buf) out.push_back(s);
        }
        xmp_end_player(ctx);
    }
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    // Whole blocks overshoot: 5000 samples asked for render 8192 and are cut back. A player that
    // stopped early is padded with silence.
    if (!out.empty()) out.resize(samples, 0.0);
    return out;
}

double capture_correlation(const std::vector<double>& a, const std::vector<double>& b,
                           size_t offset, size_t from, size_t to, size_t step) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = from; i < to && offset + i < a.size() && i < b.size(); i += step) {
        double x = a[offset + i], y = b[i];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}
