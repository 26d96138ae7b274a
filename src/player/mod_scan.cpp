// A scan of the module that plays now, in a libxmp context of its own on the
// main line: the render side's contexts are never touched, only the file's
// image that stays as long as the module plays.
#include "player/mod_scan.h"

#include <xmp.h>

#include "player/mod_notes.h"
#include "player/mod_render.h"

namespace {

// Leaves one entry per sample even when a sample has no data, so an entry's index stays the sample
// number that the notes carry.
void copy_samples(const xmp_module* module, ModScan* scan) {
    scan->samples.resize(static_cast<size_t>(module->smp));
    for (int i = 0; i < module->smp; ++i) {
        const xmp_sample& s = module->xxs[i];
        ModSampleData& out = scan->samples[static_cast<size_t>(i)];
        if (!s.data || s.len <= 0) continue;
        out.frames.resize(static_cast<size_t>(s.len));
        bool wide = s.flg & XMP_SAMPLE_16BIT;
        // Both widths are scaled to -1..1: an 8-bit -128 becomes -1.0 and 127 becomes about 0.992.
        for (int f = 0; f < s.len; ++f)
            out.frames[static_cast<size_t>(f)] =
                wide ? reinterpret_cast<const int16_t*>(s.data)[f] / 32768.0f
                     : reinterpret_cast<const int8_t*>(s.data)[f] / 128.0f;
        if ((s.flg & XMP_SAMPLE_LOOP) && s.lpe > s.lps) {
            out.loop_start = s.lps;
            out.loop_end = s.lpe;
        }
    }
}

// Turns ticks into notes. At most one note is open, the last in scan->notes; its end_frame equals
// its start_frame until close() sets it. frame is the start of the tick being taken, so step()
// must advance it only after take().
struct Stepper {
    int channel;
    ModScan* scan;
    int64_t frame = 0;
    bool open = false;

    void close() {
        if (open) scan->notes.back().end_frame = frame;
        open = false;
    }
    void take(const xmp_module* module, const xmp_frame_info& fi) {
        const xmp_channel_info& ci = fi.channel_info[channel];
        bool sounds = mod_channel_sounding(module, ci);
        // The open note ends here even if the new one makes no sound. For back-to-back notes, the
        // end_frame of one is the start_frame of the next.
        if (fi.frame == mod_note_start_tick(ci.event)) {
            close();
            if (!sounds) return;
            scan->notes.push_back(ModScanNote{frame, frame, ci.event.note, ci.sample, ci.period});
            open = true;
        } else if (!sounds) {
            close();
        }
    }
};

void step(xmp_context ctx, const xmp_module* module, int channel, int64_t until_frame, ModScan* scan) {
    Stepper s{channel, scan};
    int last_pos = -1, last_row = -1;
    while (s.frame < until_frame && xmp_play_frame(ctx) == 0) {
        xmp_frame_info fi;
        xmp_get_frame_info(ctx, &fi);
        // Where the lead stops, the scan stops (the render's own test).
        if (fi.frame == 0 && mod_player.loaded.end_mode == 0 && last_pos >= 0 &&
            mod_is_run_off(module, last_pos, last_row, fi.pos, fi.row))
            break;
        int frames =
            fi.buffer_size / static_cast<int>(sizeof(int16_t)) / mod_player.loaded.channels;
        if (frames <= 0) break;
        last_pos = fi.pos;
        last_row = fi.row;
        s.take(module, fi);
        s.frame += frames;
    }
    s.close();
    scan->end_frame = s.frame;
}

}  // namespace

bool mod_scan_playing(int channel, double until_s, ModScan* scan) {
    *scan = ModScan{};
    if (!mod_player.loaded.playing || mod_player.loaded.image.empty() || channel < 0 || channel > 3)
        return false;
    xmp_context ctx = xmp_create_context();
    if (!ctx) return false;
    bool ok = xmp_load_module_from_memory(ctx, mod_player.loaded.image.data(),
                                          static_cast<long>(mod_player.loaded.image.size())) == 0;
    if (ok) {
        xmp_module_info info;
        xmp_get_module_info(ctx, &info);
        mod_prepare_module(info.mod, mod_player.loaded.skip_volume_slide);
        ok = mod_start_context(ctx) == 0;
        if (ok) {
            // Silent channels are not mixed; their state is kept all the same.
            for (int chn = 0; chn < 4; ++chn) xmp_channel_mute(ctx, chn, 1);
            scan->rate = mod_player.loaded.rate;
            copy_samples(info.mod, scan);
            step(ctx, info.mod, channel, static_cast<int64_t>(until_s * mod_player.loaded.rate),
                 scan);
            xmp_end_player(ctx);
        }
        xmp_release_module(ctx);
    }
    xmp_free_context(ctx);
    if (!ok) *scan = ModScan{};
    return ok;
}
