// The MOD player's audio side: one libxmp tick at a time into the stream,
// levels applied between ticks, the end of the order list caught, and the
// timer handler fed from the audio heard.
#include "player/mod_render.h"

#include <algorithm>
#include <cstring>

#include "platform/audio.h"
#include "player/mod_notes.h"
#include "player/mod_takeback.h"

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

// Sets the pass's channel levels and tempo where they differ from what it
// plays with.
void apply_settings(ModPass* pass, const SoundSettings& wanted) {
    if (wanted.levels != pass->applied.levels) {
        for (int chn = 0; chn < 4; ++chn) {
            uint32_t level = (wanted.levels >> (8 * chn)) & 0xFF;
            // 0..255 onto libxmp's 0..100, rounded.
            xmp_channel_vol(pass->ctx, chn, static_cast<int>((level * 100 + 127) / 255));
        }
        xmp_set_player(pass->ctx, XMP_PLAYER_VOLUME, 100);
        pass->applied.levels = wanted.levels;
    }
    if (wanted.tempo != pass->applied.tempo && wanted.tempo > 0) {
        // libxmp's factor stretches every tick: 80% is ticks 1.25 times as long.
        xmp_set_tempo_factor(pass->ctx, 100.0 / wanted.tempo);
        pass->applied.tempo = wanted.tempo;
    }
}

void take_silence(ModPass* pass) {
    pass->samples = mod_player.render.silence.data();
    pass->frames = static_cast<int>(mod_player.render.silence.size()) / mod_player.loaded.channels;
    // Past the end the song's time runs on at the pace it is played at.
    pass->song_frames = pass->frames * pass->applied.tempo / 100;
}

// A tick's length at the song's own tempo, as libxmp counts it
// (rate x 2.5 / BPM frames, truncated).
int song_frames_of_tick(const ModPass& pass, int bpm) {
    if (pass.applied.tempo == 100 || bpm <= 0) return pass.frames;
    return static_cast<int>(mod_player.loaded.rate * 10.0 * 250.0 / bpm / 1000.0);
}

// Renders the pass's next tick, or gives a piece of silence once the
// sequencer has stopped.
void render_tick(ModPass* pass, const SoundSettings& settings) {
    if (pass->ran_off) {
        take_silence(pass);
        return;
    }
    apply_settings(pass, settings);
    if (xmp_play_frame(pass->ctx) != 0) {
        pass->ran_off = true;
        take_silence(pass);
        return;
    }
    xmp_frame_info fi;
    xmp_get_frame_info(pass->ctx, &fi);
    if (fi.frame == 0 && mod_player.loaded.end_mode == 0 && pass->last_pos >= 0 &&
        mod_is_run_off(pass->module, pass->last_pos, pass->last_row, fi.pos, fi.row)) {
        // This tick already belongs to the restart; it is never heard.
        pass->ran_off = true;
        take_silence(pass);
        return;
    }
    pass->last_pos = fi.pos;
    pass->last_row = fi.row;
    pass->samples = static_cast<const int16_t*>(fi.buffer);
    pass->frames = fi.buffer_size / static_cast<int>(sizeof(int16_t)) / mod_player.loaded.channels;
    pass->song_frames = song_frames_of_tick(*pass, fi.bpm);
    if (pass->frames <= 0) {
        // libxmp gave an empty tick; never spin on it.
        pass->ran_off = true;
        take_silence(pass);
    }
}

// Notes in the history the settings the lead's next tick plays with: the
// levels and tempo wanted, and the key its notes are in (a new key comes
// with a pass rebuilt in it).
SoundSettings lead_settings() {
    SoundSettings wanted = mod_wanted_settings();
    const ModPass& lead = mod_player.render.passes[mod_player.render.lead];
    wanted.key = lead.applied.key;
    std::lock_guard<std::mutex> lock(mod_player.history.lock);
    if (mod_player.history.changes.empty() ||
        !(mod_player.history.changes.back().settings == wanted))
        mod_player.history.changes.push_back(SoundChange{lead.ticks, wanted});
    return wanted;
}

// The song's own time of a stream frame that has been rendered: inside the
// lead's tick that holds it, in proportion.
int64_t song_frame_at(int64_t frame) {
    std::lock_guard<std::mutex> lock(mod_player.song_map.lock);
    const auto& map = mod_player.song_map.ticks;
    if (map.empty()) return frame;
    auto it = std::upper_bound(map.begin(), map.end(), frame,
                               [](int64_t f, const HeardTick& t) { return f < t.frame; });
    if (it == map.begin()) return frame - map.front().frame + map.front().song_frame;
    const HeardTick& t = *(it - 1);
    int64_t into = std::min<int64_t>(frame - t.frame, t.frames);
    if (t.frames <= 0) return t.song_frame;
    return t.song_frame + into * t.song_frames / t.frames;
}

// One tick for every 1/18.2 s of audio heard. Whoever feeds while another
// thread does has nothing left to add.
void feed_timer() {
    std::unique_lock<std::mutex> lock(mod_player.feed.lock, std::try_to_lock);
    if (!lock.owns_lock()) return;
    int64_t heard = std::max<int64_t>(audio_heard_frames(), 0);
    mod_player.shared.heard_hint.store(heard);
    uint64_t due = mod_ticks_for_frames(static_cast<uint64_t>(heard), mod_player.loaded.rate);
    if (due > mod_player.feed.ticks_fed) {
        // The song's clock first, so the main line a tick wakes sees both.
        uint64_t song =
            mod_ticks_for_frames(static_cast<uint64_t>(std::max<int64_t>(song_frame_at(heard), 0)),
                                 mod_player.loaded.rate);
        mod_player.shared.song_tick_offset.store(
            static_cast<int32_t>(static_cast<int64_t>(song) - static_cast<int64_t>(due)));
    }
    while (mod_player.feed.ticks_fed < due) {
        ++mod_player.feed.ticks_fed;
        pit_chain(mod_player.loaded.found_vector);
    }
}

}  // namespace

uint64_t mod_ticks_for_frames(uint64_t frames, int rate) {
    if (rate <= 0) return 0;
    return frames * PIT_CLOCK / (PIT_DIVISOR * static_cast<uint64_t>(rate));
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

int mod_start_context(xmp_context ctx) {
    int flags = mod_player.loaded.channels == 1 ? XMP_FORMAT_MONO : 0;
    if (xmp_start_player(ctx, mod_player.loaded.rate, flags) != 0) return -1;
    // libxmp can take an M.K. file for Noisetracker and misread its tempo.
    xmp_set_player(ctx, XMP_PLAYER_MODE, XMP_MODE_PROTRACKER);
    // A start keeps the mutes of the previous song; clear them.
    for (int chn = 0; chn < 4; ++chn) xmp_channel_mute(ctx, chn, 0);
    // And the tempo, which a pass's settings set again where they differ.
    xmp_set_tempo_factor(ctx, 1.0);
    return 0;
}

void mod_pass_step(ModPass* pass, const SoundSettings& settings) {
    render_tick(pass, settings);
    ++pass->ticks;
    pass->next_frame += pass->frames;
    pass->song_next_frame += pass->song_frames;
}

SoundSettings mod_settings_at(const std::vector<SoundChange>& history, uint64_t tick) {
    for (auto it = history.rbegin(); it != history.rend(); ++it)
        if (it->tick <= tick) return it->settings;
    return SoundSettings{};
}

SoundSettings mod_wanted_settings() {
    return mod_unpack_settings(mod_player.shared.wanted.load(std::memory_order_acquire));
}

void mod_note_heard_tick(const ModPass& pass) {
    std::lock_guard<std::mutex> lock(mod_player.song_map.lock);
    auto& map = mod_player.song_map.ticks;
    int64_t start = pass.next_frame - pass.frames;
    // A pass that took over starts again from one of its own ticks.
    while (!map.empty() && map.back().frame >= start) map.pop_back();
    // What was heard long ago is of no more use.
    if (map.size() >= 1024) {
        int64_t heard = mod_player.shared.heard_hint.load();
        auto keep = std::find_if(map.begin(), map.end(),
                                 [&](const HeardTick& t) { return t.frame + t.frames >= heard; });
        map.erase(map.begin(), keep);
    }
    map.push_back(HeardTick{start, pass.frames, pass.song_next_frame - pass.song_frames, pass.song_frames});
}

void mod_render_reset() {
    ModPass& first = mod_player.render.passes[0];
    first = ModPass{};
    first.ctx = mod_player.loaded.ctx;
    first.module = mod_player.loaded.module;
    for (int i = 0; i < MOD_PASSES; ++i)
        mod_player.render.roles[i] = i == 0 ? PassRole::LEAD : PassRole::NONE;
    mod_player.render.lead = 0;
    mod_player.render.tick_pos = 0;
    mod_player.render.handed_frames = 0;
    {
        std::lock_guard<std::mutex> lock(mod_player.history.lock);
        SoundSettings start = mod_wanted_settings();
        start.levels = MOD_LEVELS_FULL;
        mod_player.history.changes.assign(1, SoundChange{0, start});
    }
    {
        std::lock_guard<std::mutex> lock(mod_player.song_map.lock);
        mod_player.song_map.ticks.clear();
    }
    mod_player.shared.heard_hint.store(0);
    mod_feed_clear();
    mod_player.shared.takes_back.store(false);
    mod_player.feed.ticks_fed = 0;
    mod_player.shared.song_tick_offset.store(0);
    // A tick at the slowest tempo (32 BPM) lasts rate * 2.5 / 32 frames; a
    // fiftieth of a second is plenty for silence, any length works.
    mod_player.render.silence.assign(
        static_cast<size_t>(std::max(mod_player.loaded.rate / 50, 1)) * mod_player.loaded.channels,
        0);
}

void mod_render(void*, int16_t* out, int frames) {
    // An output that keeps no long queue takes a new key where it stands,
    // as soon as a pass in that key is ready.
    if (!mod_player.shared.takes_back.load() &&
        mod_player.render.passes[mod_player.render.lead].applied.key != mod_wanted_settings().key)
        mod_takeback_rewind(nullptr, mod_player.render.handed_frames);
    int left = frames;
    while (left > 0) {
        ModPass& lead = mod_player.render.passes[mod_player.render.lead];
        if (mod_player.render.tick_pos >= lead.frames) {
            mod_pass_step(&lead, lead_settings());
            mod_note_heard_tick(lead);
            mod_feed_lead_tick(lead);
            mod_player.render.tick_pos = 0;
        }
        int n = std::min(left, lead.frames - mod_player.render.tick_pos);
        std::memcpy(out,
                    lead.samples + static_cast<size_t>(mod_player.render.tick_pos) *
                                       mod_player.loaded.channels,
                    static_cast<size_t>(n) * mod_player.loaded.channels * sizeof(int16_t));
        out += static_cast<size_t>(n) * mod_player.loaded.channels;
        mod_player.render.tick_pos += n;
        left -= n;
    }
    mod_player.render.handed_frames += frames;
    feed_timer();
    mod_followers_keep_up(mod_player.shared.heard_hint.load());
}

void mod_render_clock(void*) {
    feed_timer();
}

double mod_song_seconds_heard() {
    if (!mod_player.loaded.playing || mod_player.loaded.rate <= 0) return mod_player.stopped_song_s;
    int64_t frame = std::max<int64_t>(song_frame_at(std::max<int64_t>(audio_heard_frames(), 0)), 0);
    return static_cast<double>(frame) / mod_player.loaded.rate;
}

int32_t mod_song_tick_offset() {
    return mod_player.shared.song_tick_offset.load();
}
