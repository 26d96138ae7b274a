// Stepping through a module with the player's own binding: mod_play starts
// it on the headless machine's audio stream exactly as the player starts it
// (checks, Protracker mode, effect A removed, end of the order list caught),
// and the scan pulls the stream one module tick at a time, reading libxmp's
// position and the channel's state after each.
#include "onsets.h"

#include <xmp.h>

#include <set>
#include <utility>

#include "player/mod_notes.h"
#include "player/mod_player.h"
#include "player/mod_render.h"
#include "lyric_clock.h"
#include "platform/headless/headless.h"
#include "tool_files.h"

namespace {

// Sound Blaster, mono: the device decides only mono or stereo, not timing.
constexpr int16_t SCAN_DEVICE = 7;

void start_module(const TimeScanRequest& request) {
    // The file's own trouble (missing, a folder, unreadable) in plain words.
    if (lyt_read_file(request.module_name).empty())
        lyt_fail("%s is empty", request.module_name.c_str());
    uint16_t status = MOD_OK;
    mod_play(request.module_name.c_str(), 0, 1, static_cast<uint16_t>(request.rate), SCAN_DEVICE,
             &status);
    if (status == MOD_NO_MEMORY)
        lyt_fail("%s: too large for the player's memory", request.module_name.c_str());
    if (status != MOD_OK)
        lyt_fail("%s: not a module the player plays (4-channel MOD)", request.module_name.c_str());
}

struct Stepper {
    const TimeScanRequest& request;
    TimeScan& scan;
    uint64_t frame = 0;
    int last_pos = -1;
    int last_row = -1;
    std::set<std::pair<int, int>> played;
    bool repeated = false;
    uint32_t rows_played = 0;
    int pending_tick = -1;  // the module tick a note of this row starts on
    bool note_open = false;
};

// A new row: was it reached by jumping back to one already played?
bool row_repeats(Stepper& s, const xmp_frame_info& fi) {
    bool next_row = fi.pos == s.last_pos && fi.row == s.last_row + 1;
    bool looped = s.last_pos >= 0 &&
                  mod_is_loop_back(mod_player.loaded.module, s.last_pos, s.last_row, fi.pos, fi.row);
    bool again = s.last_pos >= 0 && !next_row && !looped && s.played.count({fi.pos, fi.row});
    s.played.insert({fi.pos, fi.row});
    s.last_pos = fi.pos;
    s.last_row = fi.row;
    return again;
}

void note_on(Stepper& s, const xmp_frame_info& fi) {
    TimeOnset onset;
    onset.frame = s.frame;
    onset.end_frame = s.frame;
    onset.tick = lyt_tick_at_or_after_frame(s.frame, s.request.rate);
    onset.pos = fi.pos;
    onset.row = fi.row;
    onset.speed = fi.speed;
    onset.row_index = s.rows_played - 1;
    s.scan.onsets.push_back(onset);
    s.note_open = true;
}

void note_off(Stepper& s) {
    if (s.note_open) s.scan.onsets.back().end_frame = s.frame;
    s.note_open = false;
}

// Reads the tick just rendered; false when the scan ends before it.
bool take_tick(Stepper& s, const xmp_frame_info& fi) {
    if (fi.frame == 0) {
        if (row_repeats(s, fi) && !s.repeated) {
            s.repeated = true;
            s.scan.song_end_frame = s.frame;
        }
        if (s.repeated && time_ms_of_frame(s.frame, s.request.rate) >= s.request.until_ms) {
            s.scan.end = TimeScanEnd::REPEATED;
            return false;
        }
        ++s.rows_played;
        s.pending_tick = mod_note_start_tick(fi.channel_info[s.request.channel].event);
    }
    const xmp_channel_info& ci = fi.channel_info[s.request.channel];
    bool sounds = mod_channel_sounding(mod_player.loaded.module, ci);
    if (fi.frame == s.pending_tick) {
        s.pending_tick = -1;
        note_off(s);
        if (sounds) note_on(s, fi);
    } else if (!sounds) {
        note_off(s);
    }
    return true;
}

}  // namespace

double time_ms_of_frame(uint64_t frame, uint32_t rate) {
    return static_cast<double>(frame) * 1000.0 / rate;
}

TimeScan time_scan(const TimeScanRequest& request) {
    start_module(request);
    TimeScan scan;
    scan.rate = request.rate;
    Stepper s{request, scan, 0, -1, -1, {}, false, 0, -1, false};
    for (;;) {
        if (time_ms_of_frame(s.frame, request.rate) >= TIME_SCAN_LIMIT_MS) {
            scan.end = TimeScanEnd::LIMIT;
            break;
        }
        // One frame makes the binding render the next tick; the rest of the
        // tick is then handed out as the audio device would take it.
        headless_pull_audio(1);
        const ModPass& lead = mod_player.render.passes[mod_player.render.lead];
        if (lead.ran_off) {
            scan.end = TimeScanEnd::RAN_OFF;
            break;
        }
        xmp_frame_info fi;
        xmp_get_frame_info(lead.ctx, &fi);
        if (!take_tick(s, fi)) break;
        int tick_frames = lead.frames;
        headless_pull_audio(tick_frames - 1);
        s.frame += static_cast<uint64_t>(tick_frames);
    }
    note_off(s);
    scan.end_frame = s.frame;
    if (!s.repeated) scan.song_end_frame = s.frame;
    mod_stop();
    return scan;
}
