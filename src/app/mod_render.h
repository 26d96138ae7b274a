// The MOD player's inner state, shared by the main line (mod_player.cpp) and
// the render callback on the audio thread (mod_render.cpp).
//
// Only the audio thread calls libxmp while the stream is open: the main line
// loads and starts a module before it opens the stream and releases it after
// closing the stream. Levels travel as one atomic word.
#pragma once
#include <xmp.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/pit.h"

// libxmp's internal effect codes, as its MOD loader stores them.
constexpr uint8_t MOD_FX_VOLSLIDE = 0x0a;
constexpr uint8_t MOD_FX_JUMP = 0x0b;
constexpr uint8_t MOD_FX_BREAK = 0x0d;
constexpr uint8_t MOD_FX_EXTENDED = 0x0e;
constexpr uint8_t MOD_EX_PATTERN_LOOP = 0x6;

// Levels are packed as channel 1 in the low byte up to channel 4 in the top
// byte, so the four always change together.
constexpr uint32_t MOD_LEVELS_FULL = 0xFFFFFFFFu;

struct ModPlayer {
    xmp_context ctx = nullptr;
    xmp_module* module = nullptr;  // libxmp's own, valid while loaded
    bool playing = false;
    int rate = 0;
    int channels = 0;
    int16_t end_mode = 0;
    PitHandler found_vector = nullptr;  // the timer handler given back on stop
    uint32_t claimed_bytes = 0;         // far-heap memory the module holds

    // Main line to audio thread.
    std::atomic<uint32_t> levels{MOD_LEVELS_FULL};

    // Audio thread only while the stream is open.
    uint32_t applied_levels = MOD_LEVELS_FULL;
    const int16_t* tick_samples = nullptr;  // the tick being handed out
    int tick_frames = 0;
    int tick_pos = 0;
    bool ran_off = false;
    int last_pos = -1;
    int last_row = -1;
    std::vector<int16_t> silence;  // one tick's worth, for after the run-off
    uint64_t rendered_frames = 0;
    uint64_t ticks_fed = 0;
};
extern ModPlayer mod_player;

// Prepares the render side for a module that was just started.
void mod_render_reset();
// The audio stream's callback: fills frames frames of interleaved samples and
// feeds the timer handler for the audio that has been heard.
void mod_render(void* user, int16_t* out, int frames);
// Timer ticks due for this much audio at the rate (1193182/65536 Hz, exact).
uint64_t mod_ticks_for_frames(uint64_t frames, int rate);
// True when leaving (from_pos, from_row) for (to_pos, to_row) ran past the
// last order rather than following a jump or a loop.
bool mod_is_run_off(const xmp_module* module, int from_pos, int from_row, int to_pos, int to_row);
// True when leaving (from_pos, from_row) for (to_pos, to_row) is a pattern
// loop (E6x) turning back inside the same order.
bool mod_is_loop_back(const xmp_module* module, int from_pos, int from_row, int to_pos, int to_row);
