// The MOD player's inner state, shared by the main line (mod_player.cpp),
// the render callback on the audio thread (mod_render.cpp) and the taking
// back of queued audio (mod_takeback.cpp).
//
// libxmp is only ever called for one context at a time from one thread: the
// main line loads and starts a module before it opens the stream and
// releases it after closing the stream; while the stream is open the render
// side owns the contexts, under the output's render lock, except a spare
// that a worker rebuilds alone. Levels travel as one atomic word.
#pragma once
#include <xmp.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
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

// Contexts playing the module: the lead, whose ticks are heard, and the
// passes that follow it just behind what is being heard, so that queued
// audio can be rendered again from there with new levels.
constexpr int MOD_PASSES = 3;

// One libxmp context stepping through the module tick by tick.
struct ModPass {
    xmp_context ctx = nullptr;
    xmp_module* module = nullptr;  // libxmp's own, valid while loaded
    bool ran_off = false;
    int last_pos = -1;
    int last_row = -1;
    uint32_t applied_levels = MOD_LEVELS_FULL;
    uint64_t ticks = 0;       // ticks rendered since the start
    int64_t next_frame = 0;   // stream frame at which its next tick starts
    const int16_t* samples = nullptr;  // the tick rendered last
    int frames = 0;
};

// A spare waits for the worker to rebuild it; while it does, the pass is
// the worker's alone.
enum class PassRole : uint8_t { LEAD, FOLLOWER, SPARE, REBUILDING, NONE };

// From which tick on a level word applies.
struct LevelChange {
    uint64_t tick;
    uint32_t levels;
};

struct ModPlayer {
    xmp_context ctx = nullptr;     // the context the module is loaded into first
    xmp_module* module = nullptr;  // its module
    bool playing = false;
    int rate = 0;
    int channels = 0;
    int16_t end_mode = 0;
    int16_t skip_volume_slide = 0;
    PitHandler found_vector = nullptr;  // the timer handler given back on stop
    uint32_t claimed_bytes = 0;         // far-heap memory the module holds
    std::vector<unsigned char> image;   // the module file, for the followers

    // Main line to audio thread.
    std::atomic<uint32_t> levels{MOD_LEVELS_FULL};

    // Render side, under the render lock while the stream is open. Pass 0
    // is the module's own context; the others exist only for an output
    // that takes audio back.
    ModPass passes[MOD_PASSES];
    PassRole roles[MOD_PASSES] = {PassRole::LEAD, PassRole::NONE, PassRole::NONE};
    int lead = 0;
    int tick_pos = 0;           // frames of the lead's last tick handed out
    int64_t handed_frames = 0;  // stream frames handed to the output
    std::vector<int16_t> silence;  // one piece of silence, for after the run-off
    std::mutex history_lock;       // the level history, also read by the worker
    std::vector<LevelChange> history;

    // The spares' rebuild: a worker that sleeps until a take-back leaves one.
    std::thread worker;
    std::mutex worker_lock;
    std::condition_variable worker_wake;
    bool worker_has_work = false;  // under worker_lock
    std::atomic<bool> worker_stop{false};
    std::atomic<int64_t> heard_hint{0};  // frames heard, as last seen

    // Fed from the audio thread after a render and from the timer's thread
    // between renders; the feeder holds feed_lock.
    std::mutex feed_lock;
    uint64_t ticks_fed = 0;
};
extern ModPlayer mod_player;

// Starts a context's player for the module loaded in it, as every start
// must: rate, format, Protracker timing, no mutes, full levels. 0 on success.
int mod_start_context(xmp_context ctx);
// Prepares the render side for a module that was just started in pass 0.
void mod_render_reset();
// Renders the next tick of a pass with the levels given (silence once the
// module has run off its end).
void mod_pass_step(ModPass* pass, uint32_t levels);
// The levels that apply at a tick, from the history.
uint32_t mod_levels_at(const std::vector<LevelChange>& history, uint64_t tick);

// The audio stream's callback: fills frames frames of interleaved samples and
// feeds the timer handler for the audio that has been heard.
void mod_render(void* user, int16_t* out, int frames);
// The output's clock call: feeds the timer handler for the audio heard since.
void mod_render_clock(void* user);
// The output's rewind: the lead hands out from a frame at or after from.
int64_t mod_render_rewind(void* user, int64_t from);

// Followers for an output that takes audio back: made after the stream
// opened, released after it closed.
void mod_followers_start();
void mod_followers_stop();
// Keeps the followers just behind what is heard (render lock held).
void mod_followers_keep_up(int64_t heard);
// Followers ready for a take-back now (takes the render lock).
int mod_followers_ready();

// Readies a module just loaded for every context that plays it: samples
// kept inside their data, and effect A dropped from the events (the 5xy and
// 6xy slides stay) when skip_volume_slide is 1.
void mod_prepare_module(xmp_module* module, int16_t skip_volume_slide);

// Timer ticks due for this much audio at the rate (1193182/65536 Hz, exact).
uint64_t mod_ticks_for_frames(uint64_t frames, int rate);
// True when leaving (from_pos, from_row) for (to_pos, to_row) ran past the
// last order rather than following a jump or a loop.
bool mod_is_run_off(const xmp_module* module, int from_pos, int from_row, int to_pos, int to_row);
// True when leaving (from_pos, from_row) for (to_pos, to_row) is a pattern
// loop (E6x) turning back inside the same order.
bool mod_is_loop_back(const xmp_module* module, int from_pos, int from_row, int to_pos, int to_row);
