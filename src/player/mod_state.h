// The MOD player's shared record and the types it is made of, shared by the
// main line (mod_player.cpp), the render callback on the audio thread
// (mod_render.cpp), the taking back of queued audio and its worker
// (mod_takeback.cpp), and the timer feed.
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
    return SoundSettings{static_cast<uint32_t>(word),
                         static_cast<int8_t>(static_cast<uint8_t>(word >> 32)),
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
    uint64_t ticks = 0;                // ticks rendered since the start
    int64_t next_frame = 0;            // stream frame at which its next tick starts
    int64_t song_next_frame = 0;       // the same in the song's own time (frames at 100%)
    const int16_t* samples = nullptr;  // the tick rendered last
    int frames = 0;
    int song_frames = 0;  // that tick's length at the song's own tempo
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

// The player's one shared record, its fields grouped by who owns them and
// the lock that guards them (HACKING.md's table of shared state follows the
// same groups).
struct ModPlayer {
    // Set by the main line before the stream opens or after it closed, and
    // constant while it is open: every thread reads them without a lock.
    // The worker loads the followers from image.
    struct Loaded {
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
        std::vector<uint8_t> notes;         // every event's note as the file has it
    } loaded;

    // Atomics written by one side and read by any thread.
    struct Shared {
        // Main line to the render side: the settings wanted, packed.
        std::atomic<uint64_t> wanted{mod_pack_settings(SoundSettings{})};
        // The output rewrites what it queued (set by the main line).
        std::atomic<bool> takes_back{false};
        // Frames heard, as the timer feed last saw them.
        std::atomic<int64_t> heard_hint{0};
        // The song's clock less the tick count, in ticks, as last fed: 0
        // while the song plays at its own tempo. Stored before the ticks are
        // chained, so a woken main line sees both.
        std::atomic<int32_t> song_tick_offset{0};
    } shared;

    // Under the render lock while the stream is open. Pass 0 is the
    // module's own context; the others exist only for an output that takes
    // audio back. A pass whose role is REBUILDING is the worker's alone.
    struct Render {
        ModPass passes[MOD_PASSES];
        PassRole roles[MOD_PASSES] = {PassRole::LEAD, PassRole::NONE, PassRole::NONE};
        int lead = 0;
        int tick_pos = 0;              // frames of the lead's last tick handed out
        int64_t handed_frames = 0;     // stream frames handed to the output
        std::vector<int16_t> silence;  // one piece of silence, for after the run-off
    } render;

    // The settings' history: written under the render lock and this lock,
    // read under either (the worker copies it under this one).
    struct History {
        std::mutex lock;
        std::vector<SoundChange> changes;
    } history;

    // The lead's recent ticks, for the song's clock: written by the render
    // side, read by the timer feed between renders, under its own lock.
    struct SongMap {
        std::mutex lock;
        std::vector<HeardTick> ticks;
    } song_map;

    // The timer feed, from the audio thread after a render and from the
    // timer's thread between renders: the feeder holds the lock, only ever
    // tried (whoever finds it taken has nothing to add).
    struct Feed {
        std::mutex lock;
        uint64_t ticks_fed = 0;
    } feed;

    // The spares' rebuild: a worker that sleeps until a take-back leaves one.
    struct Worker {
        std::thread thread;
        std::mutex lock;
        std::condition_variable wake;
        bool has_work = false;          // under lock
        std::atomic<bool> stop{false};  // set under lock for the wake
    } worker;

    // The main line's alone: where the last song stopped, in the song's own
    // seconds.
    double stopped_song_s = 0;
};
extern ModPlayer mod_player;
