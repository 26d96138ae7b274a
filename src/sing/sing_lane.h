// The pitch lane: while a scored song plays it takes the song list's region
// (the list is of no use until the song ends, and the 640x480 screen and its
// window keep their size), and shows a page of six seconds of the tune: the
// reference notes as bars, lit as they are hit, and the sung pitch as a line
// folded to the nearest octave of the note it is sung against. A cursor runs
// across; when it is five seconds in, the next page starts a second behind
// it, so the next few seconds always show. Only what changed is drawn: the
// columns the cursor and the voice passed, and a note when it lights, once
// the cursor has moved a step.
//
// When the song ends the region is given back as the list left it, and the
// list drawn again as it stands (a title clicked meanwhile is selected).
#pragma once
#include <cstdint>
#include <vector>

#include "sing/sing_tune.h"
#include "score/score_rules.h"

// The region: cells of columns 1..51 and rows 1..12 (the titles, the
// scroll bar and the blue panel around them).
constexpr int LANE_X = 8;
constexpr int LANE_Y = 16;
constexpr int LANE_WIDTH = 51 * 8;
constexpr int LANE_HEIGHT = 12 * 16;
constexpr double LANE_PAGE_S = 6.0;
constexpr double LANE_TURN_S = 5.0;  // the cursor's place when the page turns
constexpr double LANE_BEHIND_S = 1.0;  // and its place on a new page
// The lane moves in steps of this many pixels (about every other tick): each
// step is a present of the frame, which costs the display more than the
// drawing costs us.
constexpr int LANE_STEP_PX = 6;
// A voice sample between notes is folded to the nearest one this near.
constexpr double SING_NEAR_NOTE_S = 0.5;

// Colours (the standard VGA palette).
constexpr uint8_t LANE_BACK = 0;     // black
constexpr uint8_t LANE_GRID = 8;     // dark grey: the C of each octave
constexpr uint8_t LANE_NOTE = 3;     // cyan
constexpr uint8_t LANE_HIT = 14;     // yellow
constexpr uint8_t LANE_VOICE = 13;   // light magenta: plain on black, cyan and yellow
constexpr uint8_t LANE_CURSOR = 7;   // light grey

struct SingLane {
    bool shown = false;
    std::vector<uint8_t> saved;  // the region as the list left it
    double page_start = 0;
    int cursor_x = -1;
    float low = 0, high = 0;     // the pitches from the bottom to the top
    size_t voice_drawn = 0;      // the voice samples drawn so far
    std::vector<bool> lit;       // notes drawn lit
    int key = 0;                 // the key the notes ahead were drawn in
};

// What a pass draws from: the tune, the voice as the tally has it, the
// tally, the song time heard and the key now.
struct SingLaneView {
    const SingTune* tune;
    const std::vector<VoiceSample>* voice;
    const ScoreTally* tally;
    double now_s;
    int key_now;
};

void sing_lane_show(SingLane* lane, const SingTune& tune);
// Draws what changed since the last pass; whole when redraw is set (the
// list just drew into the region: a click).
void sing_lane_update(SingLane* lane, const SingLaneView& view, bool redraw);
void sing_lane_hide(SingLane* lane);
// The song time at which the lane next moves: the cursor a step on, or the
// page's turn; -infinity before its first pass. Between two steps nothing
// on it changes, so the play loop may sleep until then.
double sing_lane_next_step_s(const SingLane& lane);
// The pixel row of a pitch on the lane, and the column of a song time.
int sing_lane_y(const SingLane& lane, float midi);
int sing_lane_x(const SingLane& lane, double t);
