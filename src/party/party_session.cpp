#include "party/party_session.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "app/app.h"
#include "app/key_tempo.h"
#include "app/play_extras.h"
#include "app/play_loop.h"
#include "app/playback.h"
#include "app/tick_clock.h"
#include "catalog/catalogue.h"
#include "catalog/song_list.h"
#include "console/lyric_text.h"
#include "lyrics/lyric_files.h"
#include "lyrics/lyric_window.h"
#include "party/party_net.h"
#include "party/party_panel.h"
#include "party/party_server.h"
#include "party/party_state.h"
#include "party/party_text.h"
#include "party/party_token.h"
#include "platform/dos.h"
#include "platform/idle.h"
#include "platform/pit.h"

namespace {

constexpr double TICKS_PER_SECOND = static_cast<double>(PIT_CLOCK) / PIT_DIVISOR;
constexpr uint32_t IDLE_LIMIT_TICKS = 18;  // about a second: a net under the wakes

struct Session {
    bool open = false;
    std::unique_ptr<PartyState> state;
    std::string address;  // http://ADDRESS:PORT/
    std::string host_link;
    // The party's own clock in ticks: the tick count, across the resets
    // each song start makes.
    uint32_t clock = 0;
    uint32_t last_tick = 0;
    bool counting = false;
    uint32_t count_start = 0;
    bool holding = false;
    bool host_code = false;
    uint32_t host_code_start = 0;
    // The song the party started, while it plays.
    bool starting = false;
    bool party_song = false;
    int16_t key_before = 0;
    // What the window shows, so it is drawn only when that changes.
    bool panel_shown = false;
    std::string panel_drawn;
    int16_t line_published = -2;
    int countdown_published = -2;
};
Session party;


uint32_t seconds_to_ticks(double s) { return static_cast<uint32_t>(std::ceil(s * TICKS_PER_SECOND)); }

void advance_clock() {
    uint32_t now = tick_count.load();
    // A song start resets the count; what passed before is lost, a few ticks.
    party.clock += now >= party.last_tick ? now - party.last_tick : now;
    party.last_tick = now;
}

std::string to_utf8(const char* console) {
    std::vector<LytLoss> losses;
    return lyt_console_to_utf8(console ? console : "", 0, losses);
}

std::string to_console(const std::string& utf8) {
    std::vector<LytLoss> losses;
    return lyt_to_console(lyt_decode_utf8(utf8), 0, losses);
}

// A change of the turns, with the lock held: the pages told, the file saved.
void turns_changed(std::unique_lock<std::mutex>& held) {
    party_state_changed(party.state.get());
    party_state_save(party.state.get(), held);
}

// What is playing, for the pages: called under the lock.
void describe_now(PartyNowPlaying* now) {
    now->playing = app_state.playing != 0;
    if (!now->playing) {
        *now = PartyNowPlaying{false, 0, "", "", "", 0, now->countdown, now->holding, now->volume};
        return;
    }
    const PartyTurns& turns = party.state->turns;
    now->entry = party.party_song && turns.has_now ? turns.now.entry : 0;
    now->title = to_utf8(catalogue.titles[song_list_view.selected_entry]);
    now->singer = party.party_song && turns.has_now ? turns.now.singer : "-";
    now->key = key_tempo.key;
}

void publish(bool song_changed) {
    PartyState* s = party.state.get();
    int16_t current = app_state.playing ? lyric_list.current : -1;
    int countdown = -1;
    if (party.counting) {
        double left = PARTY_COUNTDOWN_SECONDS - (party.clock - party.count_start) / TICKS_PER_SECOND;
        countdown = std::max(0, static_cast<int>(std::ceil(left)));
    }
    bool line_changed = current != party.line_published;
    if (!song_changed && !line_changed && countdown == party.countdown_published &&
        s->now.holding == party.holding && s->now.volume == mixer_state.volume_percent)
        return;
    std::string line;
    if (current >= 0 && current < lyric_list.line_count && !lyr_is_end_marker(lyric_list.lines[current]))
        line = to_utf8(lyric_list.lines[current]);
    std::lock_guard<std::mutex> hold(s->lock);
    if (song_changed) describe_now(&s->now);
    s->now.line = line;
    s->now.countdown = countdown;
    s->now.holding = party.holding;
    s->now.volume = mixer_state.volume_percent;
    party.line_published = current;
    party.countdown_published = countdown;
    party_state_changed(s);
}

void start_party_song() {
    PartyEntry entry;
    {
        std::unique_lock<std::mutex> hold(party.state->lock);
        if (!party_take_next(&party.state->turns)) return;
        entry = party.state->turns.now;
        turns_changed(hold);
    }
    party.counting = false;
    party.key_before = key_tempo.key;
    key_tempo_set_key(entry.key);
    song_turn.singer = entry.singer;
    ptr_hide();
    cat_select_entry(static_cast<int16_t>(entry.song));
    ptr_show();
    party.starting = true;
    play_start();
}

void set_volume(int percent) {
    int target = (std::clamp(percent, 0, 100) + VOLUME_STEP / 2) / VOLUME_STEP * VOLUME_STEP;
    ptr_hide();
    while (mixer_state.volume_percent < target) play_volume_step(0);
    while (mixer_state.volume_percent > target) play_volume_step(1);
    ptr_show();
}

// Drops the song the countdown announces, unplayed.
void skip_announced() {
    {
        std::unique_lock<std::mutex> hold(party.state->lock);
        if (!party_take_next(&party.state->turns)) return;
        party_finish_now(&party.state->turns);
        turns_changed(hold);
    }
    party.counting = false;
}

bool run_commands() {
    std::vector<PartyCommand> commands;
    {
        std::lock_guard<std::mutex> hold(party.state->lock);
        commands.swap(party.state->commands);
    }
    for (const PartyCommand& c : commands) {
        if (!party.open) break;
        switch (c.kind) {
            case PARTY_SKIP:
                if (app_state.playing) play_stop();
                else skip_announced();
                break;
            case PARTY_STOP:
                party.holding = true;
                party.counting = false;
                play_stop();
                break;
            case PARTY_START_NOW:
                party.holding = false;
                play_stop();
                start_party_song();
                break;
            case PARTY_VOLUME:
                set_volume(c.value);
                break;
            case PARTY_CLOSE:
                party_close();
                break;
        }
    }
    return !commands.empty();
}

const PartyEntry* next_entry_locked() { return party_peek_next(party.state->turns); }

// "SINGER - TITLE" as a console string.
std::string entry_text(const PartyEntry& e) {
    return to_console(e.singer) + " - " + catalogue.titles[e.song];
}

std::string key_text(int16_t key) {
    return key == 0 ? "" : ", key " + std::string(key > 0 ? "+" : "") + std::to_string(key);
}

PartyPanel guests_panel() {
    PartyPanel panel;
    panel.code_text = party.address;
    panel.lines.push_back({"Sing with us! Scan the code or open", 15});
    panel.lines.push_back({party.address, 11});
    panel.lines.push_back({"", 15});
    std::lock_guard<std::mutex> hold(party.state->lock);
    std::vector<PartyEntry> next = party_upcoming(party.state->turns);
    if (next.empty()) {
        panel.lines.push_back({"No song waiting: add yours from your phone.", 15});
    } else {
        // On one line where it fits, else the song on a line of its own.
        std::string up_next = "Up next: " + entry_text(next[0]);
        if (party_panel_fit(up_next, PARTY_PANEL_CELLS) == up_next) {
            panel.lines.push_back({up_next, 14});
        } else {
            panel.lines.push_back({"Up next:", 14});
            panel.lines.push_back({entry_text(next[0]), 14});
        }
        if (party.holding)
            panel.lines.push_back({"Paused by the host" + key_text(next[0].key) + ".", 15});
        else if (party.counting)
            panel.lines.push_back({"Starts in " + std::to_string(std::max(0, party.countdown_published)) + " s" +
                                       key_text(next[0].key), 15});
        for (size_t i = 1; i < next.size() && i < 5; ++i)
            panel.lines.push_back({(i == 1 ? "Then: " : "      ") + entry_text(next[i]), 7});
    }
    if (!song_turn.result.empty()) {
        panel.lines.push_back({"", 15});
        panel.lines.push_back({song_turn.result, 15});
    }
    return panel;
}

PartyPanel host_panel() {
    PartyPanel panel;
    panel.code_text = party.host_link;
    panel.lines.push_back({"The host's link, for your own phone.", 14});
    panel.lines.push_back({"Keep it to yourself: it can skip,", 15});
    panel.lines.push_back({"reorder and close the party.", 15});
    return panel;
}

// The window's party panel while no song plays; true when it drew.
bool draw_panel() {
    if (app_state.playing && !party.host_code) {
        party.panel_shown = false;
        return false;
    }
    PartyPanel panel = party.host_code ? host_panel() : guests_panel();
    std::string key = panel.code_text;
    for (const PartyPanelLine& l : panel.lines) key += "\n" + std::to_string(l.colour) + l.text;
    if (party.panel_shown && key == party.panel_drawn) return false;
    ptr_hide();
    party_panel_draw(panel);
    ptr_show();
    party.panel_shown = true;
    party.panel_drawn = key;
    return true;
}

// Ends the host code; a song that plays gets its lyrics back.
bool end_host_code() {
    party.host_code = false;
    party.panel_shown = false;
    if (!app_state.playing) return false;
    ptr_hide();
    lyr_redraw_window();
    ptr_show();
    return true;
}

void autoplay() {
    bool waiting;
    {
        std::lock_guard<std::mutex> hold(party.state->lock);
        waiting = next_entry_locked() != nullptr;
    }
    if (app_state.playing || party.holding || !waiting) {
        party.counting = false;
        return;
    }
    if (!party.counting) {
        party.counting = true;
        party.count_start = party.clock;
    }
    if (party.clock - party.count_start >= seconds_to_ticks(PARTY_COUNTDOWN_SECONDS)) start_party_song();
}

std::vector<PartySong> songbook() {
    std::vector<PartySong> songs;
    for (int16_t i = 0; i < catalogue.entry_count; ++i) {
        std::string title = to_utf8(catalogue.titles[i]);
        songs.push_back({catalogue.file_names[i], title, party_fold(title)});
    }
    return songs;
}

// The party's song is over (or the party closes under it): it leaves the
// turns, for good.
void finish_party_song() {
    std::unique_lock<std::mutex> hold(party.state->lock);
    party_finish_now(&party.state->turns);
    turns_changed(hold);
}

}  // namespace

bool party_is_open() { return party.open; }

void party_open() {
    if (party.open) return;
    auto state = std::make_unique<PartyState>();
    state->songs = songbook();
    PartyState* s = state.get();
    state->names = {[s](int32_t song) { return s->songs[static_cast<size_t>(song)].file; },
                    [s](const std::string& file) {
                        for (size_t i = 0; i < s->songs.size(); ++i)
                            if (s->songs[i].file == file) return static_cast<int32_t>(i);
                        return int32_t{-1};
                    }};
    std::string message;
    state->turns = party_queue_load(state->names, &message);
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
    state->host_token = party_new_token();
    if (state->host_token.empty()) {
        std::fprintf(stderr, "Party: no random numbers from the system; the party stays closed\n");
        return;
    }
    state->wake_main_line = platform_wake;
    state->now.volume = mixer_state.volume_percent;
    std::string listen = party_listen_address();
    party_saver_start(s);
    int port = party_server_start(s, listen);
    if (port < 0) {
        party_saver_stop(s);
        std::fprintf(stderr, "Party: no free port from %d to %d on %s; the party stays closed\n",
                     PARTY_FIRST_PORT, PARTY_LAST_PORT, listen.c_str());
        return;
    }
    // A song of the last party may still play: its key goes back when it ends.
    bool party_song = party.party_song;
    int16_t key_before = party.key_before;
    party = Session{};
    party.party_song = party_song;
    party.key_before = key_before;
    party.state = std::move(state);
    party.open = true;
    party.last_tick = tick_count.load();
    std::string base = "http://" + party_shown_address(listen) + ":" + std::to_string(port) + "/";
    party.address = base;
    party.host_link = base + "host?k=" + party.state->host_token;
    dos_printf("%s\n%s\n", party.address.c_str(), party.host_link.c_str());
    std::fflush(stdout);
    {
        std::lock_guard<std::mutex> hold(s->lock);
        describe_now(&s->now);
        party_state_changed(s);
    }
    extras_update_caption();
}

// The streams ended, the server and the saver stopped (the last turns
// written); the state goes.
static void stop_serving() {
    {
        std::lock_guard<std::mutex> hold(party.state->lock);
        party.state->closing = true;
        party.state->changed.notify_all();
    }
    party_server_stop();
    party_saver_stop(party.state.get());
    party.open = false;
    party.state.reset();
}

void party_close() {
    if (!party.open) return;
    // A song of the party that plays on is done with as far as the turns
    // go; its key still goes back when it ends.
    if (party.party_song) finish_party_song();
    bool redraw_lyrics = party.host_code && app_state.playing;
    bool blank = party.panel_shown && !app_state.playing;
    stop_serving();
    ptr_hide();
    if (blank) party_panel_blank();
    if (redraw_lyrics) lyr_redraw_window();
    ptr_show();
    party.panel_shown = false;
    extras_update_caption();
}

bool party_handle_key(uint16_t word) {
    if (app_state.record_mode != 0) return false;
    char c = static_cast<char>(word & 0xFF);
    if (c == 'p' || c == 'P') {
        if (party.open) party_close();
        else party_open();
        return true;
    }
    if (c == 'h' || c == 'H') {
        if (!party.open) return true;
        party.host_code = true;
        party.host_code_start = party.clock;
        party.panel_shown = false;
        return true;
    }
    return false;
}

bool party_pass() {
    if (!party.open) return false;
    advance_clock();
    bool drew = run_commands();
    if (!party.open) return true;
    if (party.host_code &&
        party.clock - party.host_code_start >= seconds_to_ticks(PARTY_HOST_CODE_SECONDS))
        drew = end_host_code() || drew;
    autoplay();
    publish(false);
    return draw_panel() || drew;
}

uint32_t party_wait_limit() {
    if (!party.open) return UINT32_MAX;
    // A song plays: every change wakes the main line, and nothing of the
    // party's is due on a clock (but the host code's end).
    uint32_t limit = app_state.playing ? UINT32_MAX : IDLE_LIMIT_TICKS;
    // The next whole second of the countdown, and the host code's end.
    if (party.counting) {
        uint32_t elapsed = party.clock - party.count_start;
        uint32_t next_second = seconds_to_ticks(std::floor(elapsed / TICKS_PER_SECOND) + 1);
        limit = std::min(limit, next_second > elapsed ? next_second - elapsed : 1);
    }
    if (party.host_code) {
        uint32_t end = seconds_to_ticks(PARTY_HOST_CODE_SECONDS);
        uint32_t elapsed = party.clock - party.host_code_start;
        limit = std::min(limit, end > elapsed ? end - elapsed : 1);
    }
    return limit == UINT32_MAX ? limit : std::max<uint32_t>(limit, 1);
}

void party_song_started() {
    if (!party.open) return;
    party.party_song = party.starting;
    party.starting = false;
    party.counting = false;
    if (party.panel_shown && !party.host_code) {
        // The first page went over the panel: the song gets a clean window.
        ptr_hide();
        lyr_redraw_window();
        ptr_show();
    }
    party.panel_shown = false;
    advance_clock();
    publish(true);
}

void party_song_stopped() {
    if (party.party_song) {
        if (party.open) finish_party_song();
        party.party_song = false;
        key_tempo_set_key(party.key_before);
        song_turn.singer = "-";
    }
    if (party.open) publish(true);
}

void party_shutdown() {
    if (party.open) stop_serving();
}

std::string party_caption_part() { return party.open ? "party at " + party.address : ""; }
