// The pitch lane, drawn straight onto the frame's pixels, a few columns at
// a time.
#include "sing/sing_lane.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "catalog/song_list.h"
#include "platform/vga.h"

namespace {

constexpr int MARGIN = 4;            // pixels above the highest and below the lowest pitch
constexpr float SPAN_MIN = 12.0f;    // semitones shown at least
constexpr float SPAN_PAD = 2.0f;     // beyond the tune's own range
constexpr int BAR_MIN = 3, BAR_MAX = 8;
constexpr int DOT = 2;               // the voice's line, in pixels
// A window is drawn as voice when the rules count it at least half as
// voice: a voice under noise as loud still shows, noise alone does not.
constexpr float DRAWN_VOICING = 0.5f;

uint8_t* pixel(int x, int y) {
    return vga_frame() + (LANE_Y + y) * VGA_WIDTH + LANE_X + x;
}

double time_of_x(const SingLane& lane, int x) {
    return lane.page_start + x * LANE_PAGE_S / LANE_WIDTH;
}

void fill(int x0, int x1, int y0, int y1, uint8_t colour) {
    x0 = std::max(x0, 0);
    x1 = std::min(x1, LANE_WIDTH - 1);
    y0 = std::max(y0, 0);
    y1 = std::min(y1, LANE_HEIGHT - 1);
    if (x1 < x0) return;
    for (int y = y0; y <= y1; ++y) std::memset(pixel(x0, y), colour, static_cast<size_t>(x1 - x0 + 1));
}

int bar_height(const SingLane& lane) {
    float per_semitone = (LANE_HEIGHT - 2 * MARGIN) / (lane.high - lane.low);
    return std::clamp(static_cast<int>(std::lround(per_semitone)), BAR_MIN, BAR_MAX);
}

// The note a voice sample at t is sung against: the one sounding, else the
// nearest one close by; -1 for none.
int target_of(const SingTune& tune, double t) {
    int at = sing_tune_note_at(tune, t);
    if (at >= 0) return at;
    auto next = std::upper_bound(tune.notes.begin(), tune.notes.end(), t,
                                 [](double v, const RefNote& n) { return v < n.start; });
    int best = -1;
    double distance = SING_NEAR_NOTE_S;
    if (next != tune.notes.end() && next->start - t <= distance) {
        best = static_cast<int>(next - tune.notes.begin());
        distance = next->start - t;
    }
    if (next != tune.notes.begin() && t - (next - 1)->end <= distance)
        best = static_cast<int>(next - 1 - tune.notes.begin());
    return best;
}

void draw_grid(const SingLane& lane, int x0, int x1) {
    for (int m = static_cast<int>(std::ceil(lane.low)); m <= lane.high; ++m) {
        if (m % 12 != 0) continue;
        int y = sing_lane_y(lane, static_cast<float>(m));
        for (int x = x0 - x0 % 4; x <= x1; x += 4)
            if (x >= x0) *pixel(x, y) = LANE_GRID;
    }
}

void draw_notes(const SingLane& lane, const SingLaneView& view, int x0, int x1) {
    const std::vector<RefNote>& notes = view.tune->notes;
    double t0 = time_of_x(lane, x0), t1 = time_of_x(lane, x1 + 1);
    // A channel's notes follow one another: their ends are in order too.
    auto it = std::upper_bound(notes.begin(), notes.end(), t0,
                               [](double v, const RefNote& n) { return v < n.end; });
    int half = bar_height(lane) / 2;
    for (; it != notes.end() && it->start < t1; ++it) {
        int i = static_cast<int>(it - notes.begin());
        int nx0 = std::max(x0, sing_lane_x(lane, it->start));
        // A pixel short of its end, so that two notes in a row show as two.
        int nx1 = std::min(x1, std::max(sing_lane_x(lane, it->end) - 2, nx0));
        int y = sing_lane_y(lane, it->midi + sing_tune_shift(*view.tune, i, view.key_now));
        fill(nx0, nx1, y - half, y + half, lane.lit[static_cast<size_t>(i)] ? LANE_HIT : LANE_NOTE);
    }
}

void draw_voice(const SingLane& lane, const SingLaneView& view, int x0, int x1) {
    const std::vector<VoiceSample>& voice = *view.voice;
    double t0 = time_of_x(lane, x0 - DOT), t1 = time_of_x(lane, x1 + 1);
    auto it = std::lower_bound(voice.begin(), voice.end(), t0,
                               [](const VoiceSample& s, double v) { return s.t < v; });
    for (; it != voice.end() && it->t < t1; ++it) {
        if (score_voicing(*it) < DRAWN_VOICING) continue;
        int target = target_of(*view.tune, it->t);
        if (target < 0) continue;
        // The voice is kept at the tally's pitch; the lane shows both as heard.
        float heard = view.tune->notes[static_cast<size_t>(target)].midi;
        float shift = static_cast<float>(sing_tune_shift(*view.tune, target, view.key_now));
        int y = sing_lane_y(lane, score_fold(it->midi, heard) + shift);
        int x = sing_lane_x(lane, it->t);
        fill(std::max(x, x0), std::min(x + DOT - 1, x1), y - DOT / 2, y - DOT / 2 + DOT - 1, LANE_VOICE);
    }
}

// Columns x0..x1 of the lane, everything in them.
void draw_columns(const SingLane& lane, const SingLaneView& view, int x0, int x1) {
    x0 = std::max(x0, 0);
    x1 = std::min(x1, LANE_WIDTH - 1);
    if (x1 < x0) return;
    fill(x0, x1, 0, LANE_HEIGHT - 1, LANE_BACK);
    draw_grid(lane, x0, x1);
    draw_notes(lane, view, x0, x1);
    draw_voice(lane, view, x0, x1);
    if (lane.cursor_x >= x0 && lane.cursor_x <= x1) fill(lane.cursor_x, lane.cursor_x, 0, LANE_HEIGHT - 1, LANE_CURSOR);
    vga_mark_rect(LANE_X + x0, LANE_Y, x1 - x0 + 1, LANE_HEIGHT);
}

// Notes whose light changed get drawn again; true when any did.
void light_notes(SingLane* lane, const SingLaneView& view, bool draw) {
    const std::vector<RefNote>& notes = view.tune->notes;
    for (size_t i = 0; i < notes.size(); ++i) {
        bool hit = score_note_hit(view.tally, static_cast<int>(i));
        if (hit == lane->lit[i]) continue;
        lane->lit[i] = hit;
        if (draw) draw_columns(*lane, view, sing_lane_x(*lane, notes[i].start), sing_lane_x(*lane, notes[i].end));
    }
}

}  // namespace

int sing_lane_y(const SingLane& lane, float midi) {
    float share = (lane.high - midi) / (lane.high - lane.low);
    return MARGIN + static_cast<int>(std::lround(share * (LANE_HEIGHT - 1 - 2 * MARGIN)));
}

int sing_lane_x(const SingLane& lane, double t) {
    double x = std::floor((t - lane.page_start) * LANE_WIDTH / LANE_PAGE_S);
    return static_cast<int>(std::clamp(x, -1.0, static_cast<double>(LANE_WIDTH)));
}

void sing_lane_show(SingLane* lane, const SingTune& tune) {
    if (!lane->shown) {
        lane->saved.resize(static_cast<size_t>(LANE_WIDTH) * LANE_HEIGHT);
        for (int y = 0; y < LANE_HEIGHT; ++y)
            std::memcpy(&lane->saved[static_cast<size_t>(y) * LANE_WIDTH], pixel(0, y), LANE_WIDTH);
    }
    lane->shown = true;
    float low = tune.low_midi - SPAN_PAD, high = tune.high_midi + SPAN_PAD;
    if (high - low < SPAN_MIN) {
        float middle = (low + high) / 2;
        low = middle - SPAN_MIN / 2;
        high = middle + SPAN_MIN / 2;
    }
    lane->low = low;
    lane->high = high;
    // The first pass turns to a page of its own.
    lane->page_start = -1e9;
    lane->cursor_x = -1;
    lane->voice_drawn = 0;
    lane->lit.assign(tune.notes.size(), false);
    lane->key = tune.start_key;
}

void sing_lane_update(SingLane* lane, const SingLaneView& view, bool redraw) {
    if (!lane->shown) return;
    double now = view.now_s;
    if (now >= lane->page_start + LANE_TURN_S || now < lane->page_start) {
        lane->page_start = now - LANE_BEHIND_S;
        redraw = true;
    }
    if (view.key_now != lane->key) {
        lane->key = view.key_now;
        redraw = true;
    }
    int old_cursor = lane->cursor_x;
    int cursor = sing_lane_x(*lane, now);
    if (!redraw && cursor >= old_cursor && cursor < old_cursor + LANE_STEP_PX) return;
    lane->cursor_x = cursor;
    const std::vector<VoiceSample>& voice = *view.voice;
    if (redraw) {
        light_notes(lane, view, false);
        draw_columns(*lane, view, 0, LANE_WIDTH - 1);
        lane->voice_drawn = voice.size();
        return;
    }
    // From the old cursor, or from the earliest voice sample new since (the
    // microphone's samples come a little after the sound), to the new one.
    int from = std::min(old_cursor, lane->cursor_x);
    for (size_t i = lane->voice_drawn; i < voice.size(); ++i) from = std::min(from, sing_lane_x(*lane, voice[i].t));
    lane->voice_drawn = voice.size();
    light_notes(lane, view, true);
    draw_columns(*lane, view, from, std::max(old_cursor, lane->cursor_x));
}

double sing_lane_next_step_s(const SingLane& lane) {
    if (!lane.shown || lane.cursor_x < 0) return -HUGE_VAL;
    return std::min(time_of_x(lane, lane.cursor_x + LANE_STEP_PX), lane.page_start + LANE_TURN_S);
}

void sing_lane_hide(SingLane* lane) {
    if (!lane->shown) return;
    for (int y = 0; y < LANE_HEIGHT; ++y)
        std::memcpy(pixel(0, y), &lane->saved[static_cast<size_t>(y) * LANE_WIDTH], LANE_WIDTH);
    vga_mark_rect(LANE_X, LANE_Y, LANE_WIDTH, LANE_HEIGHT);
    lane->shown = false;
    lane->saved.clear();
    lane->saved.shrink_to_fit();
    // A title clicked while the lane showed is selected: the list as it stands.
    cat_redraw_view();
}
