// The party module's table: the main line's calls, carried out on the one
// PartyState of the open party, each under its lock.
#include "party/party_module.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "console/text_fold.h"
#include "party/party_qr.h"
#include "party/party_server.h"
#include "party/party_state.h"
#include "party/party_token.h"

namespace {

// Empty while no party is open, which the calls that use the state test first. The lock lives
// inside the state and so cannot guard this pointer: a call must not overlap with module_close.
std::unique_ptr<PartyState> party;

// Cuts to fit and ends with a zero byte: "abcde" into 4 bytes gives "abc". The limit counts bytes,
// not characters.
void copy_text(const std::string& text, char* out, size_t size) {
    if (size == 0) return;
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

PartyModuleEntry entry_record(const PartyEntry& e) {
    PartyModuleEntry out{e.entry, e.song, e.key, {}};
    copy_text(e.singer, out.singer, sizeof out.singer);
    return out;
}

// A change of the turns, with the lock held: the pages told, the file saved.
void turns_changed(std::unique_lock<std::mutex>& held) {
    party_state_changed(party.get());
    party_state_save(party.get(), held);
}

std::unique_ptr<PartyState> new_state(const PartyModuleSong* songs, size_t song_count) {
    auto state = std::make_unique<PartyState>();
    for (size_t i = 0; i < song_count; ++i)
        state->songs.push_back({songs[i].file, songs[i].title, con_fold(songs[i].title)});
    PartyState* s = state.get();
    state->names = {[s](int32_t song) { return s->songs[static_cast<size_t>(song)].file; },
                    [s](const std::string& file) {
                        for (size_t i = 0; i < s->songs.size(); ++i)
                            if (s->songs[i].file == file) return static_cast<int32_t>(i);
                        return int32_t{-1};
                    }};
    return state;
}

int open_party(const PartyModuleSong* songs, size_t song_count, const char* listen,
               void (*wake)(void), int volume, char* token, std::string* message) {
    if (party) return -1;
    std::unique_ptr<PartyState> state = new_state(songs, song_count);
    std::string loaded;
    party_queue_clear_temporaries();
    state->turns = party_queue_load(state->names, &loaded);
    if (!loaded.empty()) *message += loaded + "\n";
    state->host_token = party_new_token();
    if (state->host_token.empty()) {
        *message += "Party: no random numbers from the system; the party stays closed\n";
        return -1;
    }
    state->wake_main_line = wake;
    state->now.volume = volume;
    party_saver_start(state.get());
    int port = party_server_start(state.get(), listen);
    if (port < 0) {
        party_saver_stop(state.get());
        *message += "Party: no free port from " + std::to_string(PARTY_FIRST_PORT) + " to " +
                    std::to_string(PARTY_LAST_PORT) + " on " + listen + "; the party stays closed\n";
        return -1;
    }
    copy_text(state->host_token, token, PARTY_HOST_TOKEN_BYTES);
    party = std::move(state);
    return port;
}

// Nothing may be thrown out of a noexcept call, so a standard exception becomes a message and the
// port stays -1.
int module_open(const PartyModuleSong* songs, size_t song_count, const char* listen,
                void (*wake)(void), int volume, char* token, char* message,
                size_t message_size) noexcept {
    std::string said;
    int port = -1;
    try {
        port = open_party(songs, song_count, listen, wake, volume, token, &said);
    } catch (const std::exception& e) {
        said += std::string("Party: ") + e.what() + "; the party stays closed\n";
        party.reset();
    }
    if (!said.empty() && said.back() == '\n') said.pop_back();
    copy_text(said, message, message_size);
    return port;
}

void module_close() noexcept {
    if (!party) return;
    {
        std::lock_guard<std::mutex> hold(party->lock);
        party->closing = true;
    }
    party_server_stop();
    party_saver_stop(party.get());
    party.reset();
}

size_t module_take_commands(PartyCommand* out, size_t capacity) noexcept {
    if (!party) return 0;
    std::lock_guard<std::mutex> hold(party->lock);
    std::vector<PartyCommand>& commands = party->commands;
    const PartyTurns& turns = party->turns;
    size_t n = 0, taken = 0;
    for (; taken < commands.size() && n < capacity; ++taken) {
        const PartyCommand& c = commands[taken];
        // The main line has finished the song named, if it is over: the
        // skip is for a song no longer there, and the next is not its to end.
        if (c.kind == PARTY_SKIP && !(turns.has_now && turns.now.entry == c.entry)) continue;
        out[n++] = c;
    }
    commands.erase(commands.begin(), commands.begin() + static_cast<std::ptrdiff_t>(taken));
    return n;
}

size_t module_upcoming(PartyModuleEntry* out, size_t capacity) noexcept {
    if (!party) return 0;
    std::lock_guard<std::mutex> hold(party->lock);
    std::vector<PartyEntry> next = party_upcoming(party->turns);
    size_t n = std::min(capacity, next.size());
    for (size_t i = 0; i < n; ++i) out[i] = entry_record(next[i]);
    return n;
}

int module_take_next(PartyModuleEntry* out) noexcept {
    if (!party) return 0;
    std::unique_lock<std::mutex> hold(party->lock);
    if (!party_take_next(&party->turns)) return 0;
    *out = entry_record(party->turns.now);
    turns_changed(hold);
    return 1;
}

void module_finish_now() noexcept {
    if (!party) return;
    std::unique_lock<std::mutex> hold(party->lock);
    party_finish_now(&party->turns);
    turns_changed(hold);
}

int module_announce(PartyModuleEntry* out) noexcept {
    if (!party) return 0;
    std::unique_lock<std::mutex> hold(party->lock);
    size_t turn = party->turns.turn;
    const PartyEntry* next = party_announce_next(&party->turns);
    if (!next) return 0;
    *out = entry_record(*next);
    if (party->turns.turn != turn) turns_changed(hold);
    return 1;
}

void module_drop(uint32_t entry) noexcept {
    if (!party) return;
    std::unique_lock<std::mutex> hold(party->lock);
    if (party_remove_entry(&party->turns, entry, "", true) == PARTY_OK) turns_changed(hold);
}

void module_publish(const PartyModuleNow* now) noexcept {
    if (!party) return;
    std::lock_guard<std::mutex> hold(party->lock);
    PartyNowPlaying& shown = party->now;
    if (now->song_changed) {
        const PartyTurns& turns = party->turns;
        bool ours = now->party_song && turns.has_now;
        shown.playing = now->playing != 0;
        shown.played = shown.played || shown.playing;
        shown.entry = shown.playing && ours ? turns.now.entry : 0;
        shown.title = shown.playing ? now->title : "";
        shown.singer = !shown.playing ? "" : now->party_song ? now->singer : "-";
        shown.key = shown.playing ? now->key : 0;
    }
    shown.line = now->line;
    shown.countdown = now->countdown;
    shown.holding = now->holding != 0;
    shown.volume = now->volume;
    shown.mic_on = now->mic_on;
    shown.mic_level = now->mic_level;
    shown.mic_echo = now->mic_echo;
    shown.score_level = now->score_level;
    party->unplayable = now->unplayable;
    party_state_changed(party.get());
}

int module_qr(const char* text, uint8_t* dark, size_t capacity) noexcept {
    PartyQr qr = party_qr(text);
    // size cells each way: 25 needs room for 625 bytes. If that does not fit, 0 is returned and
    // dark is not written.
    size_t cells = static_cast<size_t>(qr.size) * static_cast<size_t>(qr.size);
    if (qr.size == 0 || cells > capacity) return 0;
    for (size_t i = 0; i < cells; ++i) dark[i] = qr.dark[i] ? 1 : 0;
    return qr.size;
}

int module_unsaved() noexcept {
    if (!party) return 0;
    std::lock_guard<std::mutex> hold(party->lock);
    return party->unsaved ? 1 : 0;
}

const PartyModule TABLE = {
    PARTY_MODULE_VERSION, sizeof(PartyModule), module_open,       module_close,
    module_take_commands, module_upcoming,     module_take_next,  module_finish_now,
    module_announce,      module_drop,         module_publish,    module_qr,
    module_unsaved,
};

}  // namespace

// extern "C" keeps the name unmangled and default visibility exports it, so it can be looked up by
// name at run time.
extern "C" __attribute__((visibility("default"))) const PartyModule* cantovo_party_module(void) {
    return &TABLE;
}
