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
// audio can be rendered again from there with new settings.
constexpr int MOD_PASSES = 3;

// Everything the listener hears set: the channel levels, the key (notes
// moved by whole semitones) and the tempo (percent of the song's own).
struct SoundSettings {
    uint32_t levels = MOD_LEVELS_FULL;
    int8_t key = 0;
    uint8_t tempo = 100;
    bool operator==(const SoundSettings&) const = default;
};
// One word, so the main line hands all of them over in one atomic step.
constexpr uint64_t mod_pack_settings(const SoundSettings& s) {
    return s.levels | static_cast<uint64_t>(static_cast<uint8_t>(s.key)) << 32 |
           static_cast<uint64_t>(s.tempo) << 40;
}
constexpr SoundSettings mod_unpack_settings(uint64_t word) {
    return SoundSettings{static_cast<uint32_t>(word), static_cast<int8_t>(static_cast<uint8_t>(word >> 32)),
                         static_cast<uint8_t>(word >> 40)};
}

// One libxmp context stepping through the module tick by tick.
struct ModPass {
    xmp_context ctx = nullptr;
    xmp_module* module = nullptr;  // libxmp's own, valid while loaded
    bool ran_off = false;
    int last_pos = -1;
    int last_row = -1;
    // What it plays with now: levels and tempo as set tick by tick, the key
    // its notes were moved to from its start on.
    SoundSettings applied;
    uint64_t ticks = 0;       // ticks rendered since the start
    int64_t next_frame = 0;   // stream frame at which its next tick starts
    int64_t song_next_frame = 0;  // the same in the song's own time (frames at 100%)
    const int16_t* samples = nullptr;  // the tick rendered last
    int frames = 0;
    int song_frames = 0;      // that tick's length at the song's own tempo
};

// A spare waits for the worker to rebuild it; while it does, the pass is
// the worker's alone.
enum class PassRole : uint8_t { LEAD, FOLLOWER, SPARE, REBUILDING, NONE };

// From which tick on the settings apply: the one record of every sound
// setting that the passes replay.
struct SoundChange {
    uint64_t tick;
    SoundSettings settings;
};

// Where a tick of the lead lies in the stream and in the song's own time:
// the map from what is heard to the song's clock.
struct HeardTick {
    int64_t frame;
    int frames;
    int64_t song_frame;
    int song_frames;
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

    std::atomic<bool> takes_back{false};  // the output rewrites what it queued
    std::vector<uint8_t> notes;         // every event's note as the file has it

    // Main line to audio thread: the settings wanted, packed.
    std::atomic<uint64_t> wanted{mod_pack_settings(SoundSettings{})};

    // Render side, under the render lock while the stream is open. Pass 0
    // is the module's own context; the others exist only for an output
    // that takes audio back.
    ModPass passes[MOD_PASSES];
    PassRole roles[MOD_PASSES] = {PassRole::LEAD, PassRole::NONE, PassRole::NONE};
    int lead = 0;
    int tick_pos = 0;           // frames of the lead's last tick handed out
    int64_t handed_frames = 0;  // stream frames handed to the output
    std::vector<int16_t> silence;  // one piece of silence, for after the run-off
    std::mutex history_lock;       // the settings' history, also read by the worker
    std::vector<SoundChange> history;
    // The lead's recent ticks, for the song's clock (its own lock: the
    // timer's thread reads it between renders).
    std::mutex song_lock;
    std::vector<HeardTick> song_map;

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
    // The song's clock less the tick count, in ticks, as last fed: 0 while
    // the song plays at its own tempo.
    std::atomic<int32_t> song_tick_offset{0};
    // Main line: where the last song stopped, in the song's own seconds.
    double stopped_song_s = 0;
};
extern ModPlayer mod_player;

// Starts a context's player for the module loaded in it, as every start
// must: rate, format, Protracker timing, no mutes, full levels. 0 on success.
int mod_start_context(xmp_context ctx);
// Prepares the render side for a module that was just started in pass 0.
void mod_render_reset();
// Renders the next tick of a pass with the levels and tempo given (silence
// once the module has run off its end).
void mod_pass_step(ModPass* pass, const SoundSettings& settings);
// The settings that apply at a tick, from the history.
SoundSettings mod_settings_at(const std::vector<SoundChange>& history, uint64_t tick);
// Notes where the lead's last tick lies in the stream and in the song.
void mod_note_heard_tick(const ModPass& pass);
// The settings the main line wants now.
SoundSettings mod_wanted_settings();
// Moves every note of a pass's module by key semitones from the file's own,
// within the notes the player can play.
void mod_pass_set_key(ModPass* pass, int key);
// Notes the notes of the module just loaded into pass 0 as the file has them.
void mod_keep_file_notes(const xmp_module* module);

// The audio stream's callback: fills frames frames of interleaved samples and
// feeds the timer handler for the audio that has been heard.
void mod_render(void* user, int16_t* out, int frames);
// The output's clock call: feeds the timer handler for the audio heard since.
void mod_render_clock(void* user);
// The output's rewind: the lead hands out from a frame at or after from.
int64_t mod_render_rewind(void* user, int64_t from);

// Followers: made after the stream opened (count of them, two for an
// output that takes audio back, one for a key change on one that does not),
// released after it closed.
void mod_followers_start(int count);
void mod_followers_stop();
// The key changed while a song plays: the followers in another key are
// rebuilt in the new one (a follower's notes keep the key it started in).
void mod_followers_rekey();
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
