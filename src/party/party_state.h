// What the web side and the main line share while the party is open, under
// one lock, inside the party's module (the main line reaches it through the
// module's table, party_module.cpp). The web threads change the turns and
// post commands; the main line drains the commands, takes songs off the
// turns and publishes what is playing. Neither side calls the other: the
// web side only wakes the main line, and the main line only notifies the
// pages' streams.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "party/party_module.h"
#include "party/party_queue_file.h"
#include "party/party_turns.h"

// A song of the catalogue as the pages show it.
struct PartySong {
    std::string file;    // module file name
    std::string title;   // UTF-8
    std::string folded;  // title folded for search (con_fold)
};

struct PartyNowPlaying {
    bool playing = false;  // a song of the party, or any song started on the screen
    uint32_t entry = 0;    // 0 when the song is not the party's
    std::string title, singer, line;
    int16_t key = 0;
    int countdown = -1;    // seconds until the next song starts by itself, or -1
    bool holding = false;  // the host stopped: no song starts by itself
    int volume = 100;
    // As PartyModuleNow has them: -1 in mic_on or score_level for none.
    int mic_on = -1, mic_level = 100, mic_echo = PARTY_ECHO_OFF;
    int score_level = -1;
    bool played = false;  // a song has played since the party opened
};

// While the queue file cannot be written, how often the saver tries again
// with nothing new to write (space made on the disk is seen this soon).
constexpr std::chrono::seconds PARTY_SAVE_RETRY{5};

struct PartyState {
    std::mutex lock;
    uint64_t version = 1;
    bool closing = false;
    PartyTurns turns;
    PartyNowPlaying now;
    // The last song the party could not play (its files missing, or too
    // big) and was taken out, as one line in UTF-8 for the host's page;
    // empty when none. Set by the main line's publish.
    std::string unplayable;
    std::vector<PartyCommand> commands;
    // Set before the server starts and not changed while it runs.
    std::vector<PartySong> songs;
    PartySongNames names;
    std::string host_token;
    // The Host values a request may carry (this machine's addresses and
    // localhost, with the port): anything else is a page of another site
    // whose name was pointed here.
    std::vector<std::string> hosts;
    std::function<void()> wake_main_line;
    // Called under the lock at every version step: the server wakes its
    // event streams.
    std::function<void()> on_change;
    // The queue file: written by the saver thread, outside the lock, with
    // the newest turns each time; a burst of changes is one write.
    std::thread saver;
    bool saver_running = false;
    bool save_pending = false;
    bool saver_stopping = false;
    std::condition_variable save_wanted;
    // The last write of the turns failed and none has worked since: the
    // change is kept in memory and the pages and the player's screen say
    // the queue is not saved; the saver tries again every PARTY_SAVE_RETRY.
    bool unsaved = false;
    // The shared part of /api/state for the current version.
    std::string state_json;
    uint64_t state_json_version = 0;
};

// After a change made under the lock: the next version, the streams told
// (through on_change).
void party_state_changed(PartyState* state);
// After a change of the turns, under the lock: the queue file is written
// soon by the saver (at once, on the caller's thread, when none runs; the
// lock is then released first). Takes the held lock. A write that fails
// sets unsaved (one line on standard error); the next that works clears it.
void party_state_save(PartyState* state, std::unique_lock<std::mutex>& held);
// The saver thread, from the party's opening to its close; the stop
// writes what is still pending.
void party_saver_start(PartyState* state);
void party_saver_stop(PartyState* state);
