// The MOD player's audio side: one libxmp tick at a time into the stream,
// levels applied between ticks, the end of the order list caught, and the
// timer handler fed from the audio heard.
#include <algorithm>
#include <cstring>

#include "app/mod_render.h"
#include "platform/audio.h"

ModPlayer mod_player;

namespace {

const xmp_event* event_at(const xmp_module* module, int pos, int row, int chn) {
    if (pos < 0 || pos >= module->len) return nullptr;
    int pattern = module->xxo[pos];
    if (pattern >= module->pat) return nullptr;
    const xmp_pattern* p = module->xxp[pattern];
    if (row < 0 || row >= p->rows) return nullptr;
    const xmp_track* t = module->xxt[p->index[chn]];
    if (row >= t->rows) return nullptr;
    return &t->event[row];
}

bool row_has(const xmp_module* module, int pos, int row, bool (*match)(uint8_t fx, uint8_t param)) {
    for (int chn = 0; chn < module->chn; ++chn) {
        const xmp_event* e = event_at(module, pos, row, chn);
        if (!e) continue;
        if (match(e->fxt, e->fxp) || match(e->f2t, e->f2p)) return true;
    }
    return false;
}

bool is_jump(uint8_t fx, uint8_t) { return fx == MOD_FX_JUMP; }
bool is_break(uint8_t fx, uint8_t) { return fx == MOD_FX_BREAK; }
bool is_loop_end(uint8_t fx, uint8_t param) {
    return fx == MOD_FX_EXTENDED && (param >> 4) == MOD_EX_PATTERN_LOOP && (param & 0x0F) != 0;
}

void apply_levels() {
    uint32_t wanted = mod_player.levels.load(std::memory_order_acquire);
    if (wanted == mod_player.applied_levels) return;
    for (int chn = 0; chn < 4; ++chn) {
        uint32_t level = (wanted >> (8 * chn)) & 0xFF;
        // 0..255 onto libxmp's 0..100, rounded.
        xmp_channel_vol(mod_player.ctx, chn, static_cast<int>((level * 100 + 127) / 255));
    }
    xmp_set_player(mod_player.ctx, XMP_PLAYER_VOLUME, 100);
    mod_player.applied_levels = wanted;
}

void hand_out_silence() {
    mod_player.tick_samples = mod_player.silence.data();
    mod_player.tick_frames = static_cast<int>(mod_player.silence.size()) / mod_player.channels;
    mod_player.tick_pos = 0;
}

// Renders the next tick of the module, or a tick of silence once the
// sequencer has stopped.
void next_tick() {
    if (mod_player.ran_off) {
        hand_out_silence();
        return;
    }
    apply_levels();
    if (xmp_play_frame(mod_player.ctx) != 0) {
        mod_player.ran_off = true;
        hand_out_silence();
        return;
    }
    xmp_frame_info fi;
    xmp_get_frame_info(mod_player.ctx, &fi);
    if (fi.frame == 0 && mod_player.end_mode == 0 && mod_player.last_pos >= 0 &&
        mod_is_run_off(mod_player.module, mod_player.last_pos, mod_player.last_row, fi.pos,
                       fi.row)) {
        // This tick already belongs to the restart; it is never heard.
        mod_player.ran_off = true;
        hand_out_silence();
        return;
    }
    mod_player.last_pos = fi.pos;
    mod_player.last_row = fi.row;
    mod_player.tick_samples = static_cast<const int16_t*>(fi.buffer);
    mod_player.tick_frames = fi.buffer_size / static_cast<int>(sizeof(int16_t)) / mod_player.channels;
    mod_player.tick_pos = 0;
}

void feed_timer() {
    int queued = std::max(audio_queued_frames(), 0);
    uint64_t heard = mod_player.rendered_frames > static_cast<uint64_t>(queued)
                         ? mod_player.rendered_frames - static_cast<uint64_t>(queued)
                         : 0;
    uint64_t due = mod_ticks_for_frames(heard, mod_player.rate);
    while (mod_player.ticks_fed < due) {
        ++mod_player.ticks_fed;
        pit_chain(mod_player.found_vector);
    }
}

}  // namespace

uint64_t mod_ticks_for_frames(uint64_t frames, int rate) {
    if (rate <= 0) return 0;
    return frames * 1193182u / (65536u * static_cast<uint64_t>(rate));
}

bool mod_is_run_off(const xmp_module* module, int from_pos, int from_row, int to_pos, int to_row) {
    if (to_pos == from_pos && to_row == from_row) return false;  // the row again (pattern delay)
    if (from_pos != module->len - 1) return false;              // inside the order list
    // Any jump is the module's own, also one past the end, which wraps to
    // the first order as Protracker wraps it.
    if (row_has(module, from_pos, from_row, &is_jump)) return false;
    // A break always leaves the order, even for the row after its own.
    if (row_has(module, from_pos, from_row, &is_break)) return true;
    if (to_pos == from_pos && to_row == from_row + 1) return false;
    return !mod_is_loop_back(module, from_pos, from_row, to_pos, to_row);
}

bool mod_is_loop_back(const xmp_module* module, int from_pos, int from_row, int to_pos,
                      int to_row) {
    if (to_pos != from_pos || to_row > from_row) return false;
    // A jump or a break leaves the order whatever else the row holds.
    if (row_has(module, from_pos, from_row, &is_jump) ||
        row_has(module, from_pos, from_row, &is_break))
        return false;
    return row_has(module, from_pos, from_row, &is_loop_end);
}

void mod_render_reset() {
    mod_player.applied_levels = MOD_LEVELS_FULL;
    mod_player.tick_samples = nullptr;
    mod_player.tick_frames = 0;
    mod_player.tick_pos = 0;
    mod_player.ran_off = false;
    mod_player.last_pos = -1;
    mod_player.last_row = -1;
    mod_player.rendered_frames = 0;
    mod_player.ticks_fed = 0;
    // A tick at the slowest tempo (32 BPM) lasts rate * 2.5 / 32 frames; a
    // fiftieth of a second is plenty for silence, any length works.
    mod_player.silence.assign(static_cast<size_t>(std::max(mod_player.rate / 50, 1)) *
                                  mod_player.channels,
                              0);
}

void mod_render(void*, int16_t* out, int frames) {
    int left = frames;
    while (left > 0) {
        if (mod_player.tick_pos >= mod_player.tick_frames) {
            next_tick();
            if (mod_player.tick_frames <= 0) {
                // libxmp gave an empty tick; never spin on it.
                mod_player.ran_off = true;
                continue;
            }
        }
        int n = std::min(left, mod_player.tick_frames - mod_player.tick_pos);
        std::memcpy(out, mod_player.tick_samples + static_cast<size_t>(mod_player.tick_pos) * mod_player.channels,
                    static_cast<size_t>(n) * mod_player.channels * sizeof(int16_t));
        out += static_cast<size_t>(n) * mod_player.channels;
        mod_player.tick_pos += n;
        left -= n;
    }
    mod_player.rendered_frames += static_cast<uint64_t>(frames);
    feed_timer();
}
