// Module notes: when one starts, whether a channel sounds, and the feed of
// the notes the lead pass plays. The feed is written on the audio thread
// after each of the lead's ticks and taken by the main line; they share only
// the list below, under its own lock, held for a copy.
#include "player/mod_notes.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "player/mod_render.h"

namespace {

// libxmp's internal effect codes for the slides that carry a note to a new
// pitch without starting it again, and the note delay (EDx).
constexpr uint8_t FX_TONE_PORTAMENTO = 0x03;
constexpr uint8_t FX_TONE_PORTAMENTO_VOLUME_SLIDE = 0x05;
constexpr uint8_t EX_NOTE_DELAY = 0xD;

// Notes kept for a taker that falls behind: far more than a second of any
// song holds, so the main line (which takes every tick) never loses one.
constexpr size_t FEED_KEPT = 4096;

// The notes Protracker plays, C-1 to B-3, as libxmp numbers them.
constexpr int NOTE_LOWEST = 49;
constexpr int NOTE_HIGHEST = 84;

bool has_effect(const xmp_event& e, uint8_t fx) {
    return e.fxt == fx || e.f2t == fx;
}

struct NoteFeed {
    std::atomic<bool> on{false};
    std::mutex lock;
    std::vector<ModNoteOn> notes;  // under lock
};
NoteFeed feed;

}  // namespace

uint8_t mod_moved_note(uint8_t note, int key) {
    if (note == 0 || note > XMP_MAX_KEYS || key == 0) return note;
    return static_cast<uint8_t>(std::clamp(note + key, NOTE_LOWEST, NOTE_HIGHEST));
}

int mod_note_start_tick(const xmp_event& e) {
    if (e.note == 0 || e.note > XMP_MAX_KEYS) return -1;
    if (has_effect(e, FX_TONE_PORTAMENTO) || has_effect(e, FX_TONE_PORTAMENTO_VOLUME_SLIDE))
        return -1;
    if (e.fxt == MOD_FX_EXTENDED && (e.fxp >> 4) == EX_NOTE_DELAY) return e.fxp & 0x0F;
    if (e.f2t == MOD_FX_EXTENDED && (e.f2p >> 4) == EX_NOTE_DELAY) return e.f2p & 0x0F;
    return 0;
}

bool mod_channel_sounding(const xmp_module* module, const xmp_channel_info& ci) {
    if (ci.volume == 0 || ci.sample >= module->smp) return false;
    const xmp_sample& s = module->xxs[ci.sample];
    if (s.len <= 0) return false;
    if ((s.flg & XMP_SAMPLE_LOOP) && s.lpe > s.lps) return true;
    return ci.position < static_cast<unsigned>(s.len);
}

void mod_feed_start() {
    std::lock_guard<std::mutex> guard(feed.lock);
    feed.notes.clear();
    feed.on.store(true);
}

void mod_feed_stop() {
    feed.on.store(false);
    std::lock_guard<std::mutex> guard(feed.lock);
    feed.notes.clear();
    feed.notes.shrink_to_fit();
}

void mod_feed_clear() {
    std::lock_guard<std::mutex> guard(feed.lock);
    feed.notes.clear();
}

int mod_feed_take(ModNoteOn* out, int max) {
    std::lock_guard<std::mutex> guard(feed.lock);
    int n = std::min(static_cast<int>(feed.notes.size()), std::max(max, 0));
    std::copy(feed.notes.begin(), feed.notes.begin() + n, out);
    feed.notes.erase(feed.notes.begin(), feed.notes.begin() + n);
    return n;
}

void mod_feed_lead_tick(const ModPass& lead) {
    if (!feed.on.load(std::memory_order_relaxed) || lead.ran_off || !lead.module) return;
    xmp_frame_info fi;
    xmp_get_frame_info(lead.ctx, &fi);
    int64_t song_frame = lead.song_next_frame - lead.song_frames;
    ModNoteOn started[4];
    int count = 0;
    for (int chn = 0; chn < 4 && chn < lead.module->chn; ++chn) {
        const xmp_channel_info& ci = fi.channel_info[chn];
        if (fi.frame != mod_note_start_tick(ci.event) || !mod_channel_sounding(lead.module, ci)) continue;
        started[count++] = ModNoteOn{song_frame, static_cast<uint8_t>(chn), ci.event.note, ci.sample, ci.period};
    }
    if (count == 0) return;
    std::lock_guard<std::mutex> guard(feed.lock);
    if (feed.notes.size() + count > FEED_KEPT)
        feed.notes.erase(feed.notes.begin(), feed.notes.begin() + std::min(feed.notes.size(), size_t{64}));
    feed.notes.insert(feed.notes.end(), started, started + count);
}
