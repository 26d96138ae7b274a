// The party's session on the main line: the module's table on one side,
// the play screen on the other, seen only through the stage its hooks are
// given.
#include "party/party_session.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "console/lyric_text.h"
#include "console/pointer.h"
#include "lyrics/lyric_files.h"
#include "lyrics/lyric_window.h"
#include "party/party_banner.h"
#include "party/party_module_load.h"
#include "party/party_net.h"
#include "party/party_panel.h"
#include "platform/dos.h"
#include "platform/idle.h"
#include "platform/pit.h"
#include "score/score_rules.h"

namespace {

constexpr double TICKS_PER_SECOND = static_cast<double>(PIT_CLOCK) / PIT_DIVISOR;
constexpr uint32_t IDLE_LIMIT_TICKS = 18;  // about a second: a net under the wakes
constexpr size_t PANEL_ENTRIES = 5;       // up next and four after it
// One at a time: a skip is checked against the song being sung when it is
// taken, so one after a start or a stop finds the song it meant gone.
constexpr size_t COMMANDS_AT_ONCE = 1;
constexpr size_t QR_MAX_MODULES = 177;    // the largest code there is
// Songs that cannot play, taken out on the way to one that can: bounded, as
// guests may keep adding while the main line looks.
constexpr size_t DROPS_AT_ONCE = 256;

struct Session {
    bool open = false;
    const PartyModule* module = nullptr;  // loaded on the first opening, then kept
    // Why the last P opened nothing, for the title (empty when it did).
    std::string unavailable;
    std::string address;  // http://ADDRESS:PORT/
    std::string host_link;
    // The party's own clock in ticks: the tick count, across the resets
    // each song start makes.
    uint32_t clock = 0;
    uint32_t last_tick = 0;
    bool counting = false;
    uint32_t count_start = 0;
    uint32_t announced = 0;  // the entry the countdown names
    bool holding = false;
    bool host_code = false;
    uint32_t host_code_start = 0;
    bool host_code_later = false;  // H during a song: the title says when
    // The song the party started, while it plays.
    bool starting = false;
    std::string singer;  // whom the song starting (or playing) is for, UTF-8
    bool party_song = false;
    int16_t key_before = 0;
    // What the window shows, so it is drawn only when that changes.
    bool panel_shown = false;
    std::string panel_drawn;
    bool banner_shown = false;
    std::string banner_drawn;
    // The last song that could not play: for the pages (UTF-8) and the
    // panel (a console string); kept until the next song ends.
    std::string unplayable;
    std::string unplayable_line;
    // What the pages were last told; nothing before the first publish.
    std::optional<int16_t> line_published;
    std::optional<int> countdown_published;  // -1: no countdown
    bool holding_published = false;
    std::optional<int> volume_published;
    std::optional<std::array<int, 4>> controls_published;
    std::string unplayable_published;
};
Session party;
// What the last song left (its score's summary, or empty), for the panel
// between songs; kept whether or not a party is open.
std::string song_result;


uint32_t seconds_to_ticks(double s) { return static_cast<uint32_t>(std::ceil(s * TICKS_PER_SECOND)); }

void advance_clock(const StageView& view) {
    uint32_t now = view.ticks;
    // A song start resets the count; what passed before is lost, a few ticks.
    party.clock += now >= party.last_tick ? now - party.last_tick : now;
    party.last_tick = now;
}

std::string to_utf8(const char* console) {
    std::vector<ConTextLoss> losses;
    return con_string_to_utf8(console ? console : "", 0, losses);
}

std::string to_console(const std::string& utf8) {
    std::vector<ConTextLoss> losses;
    return con_string_from_text(con_decode_utf8(utf8), 0, losses);
}

// The commands' values are the stage's.
static_assert(int{PARTY_ECHO_ROOM} == STAGE_ECHO_ROOM && int{PARTY_ECHO_HALL} == STAGE_ECHO_HALL &&
              PARTY_SCORE_NORMAL == SCORE_LEVEL_NORMAL && PARTY_SCORE_EASY == SCORE_LEVEL_EASY &&
              PARTY_SCORE_HARD == SCORE_LEVEL_HARD &&
              PARTY_MIC_LEVEL_MAX == STAGE_MIC_LEVEL_MAX);

// Hear yourself and the scoring level for the pages: -1 where the stage
// has no such action.
std::array<int, 4> controls_of(const Stage& stage) {
    const StageView& v = stage.view;
    return {stage.act.set_mic ? int{v.mic_on} : -1, v.mic_level_percent, v.mic_echo,
            stage.act.set_score_level ? int{v.score_level} : -1};
}

void publish(const Stage& stage, bool song_changed) {
    const StageView& view = stage.view;
    std::array<int, 4> controls = controls_of(stage);
    int16_t current = view.playing ? view.current_line : -1;
    int countdown = -1;
    if (party.counting) {
        double left = PARTY_COUNTDOWN_SECONDS - (party.clock - party.count_start) / TICKS_PER_SECOND;
        countdown = std::max(0, static_cast<int>(std::ceil(left)));
    }
    bool line_changed = current != party.line_published;
    if (!song_changed && !line_changed && countdown == party.countdown_published &&
        party.holding == party.holding_published && view.volume_percent == party.volume_published &&
        party.unplayable == party.unplayable_published && controls == party.controls_published)
        return;
    std::string line;
    if (current >= 0 && current < view.line_count && !lyr_is_end_marker(view.lines[current]))
        line = to_utf8(view.lines[current]);
    std::string title = view.playing ? to_utf8(view.song_titles[view.selected]) : "";
    std::string singer = party.party_song ? party.singer : "";
    PartyModuleNow now{song_changed,  view.playing,      party.party_song, title.c_str(),
                       singer.c_str(), view.key,         line.c_str(),     countdown,
                       party.holding,  view.volume_percent, party.unplayable.c_str(),
                       controls[0],    controls[1],      controls[2],      controls[3]};
    party.module->publish(&now);
    party.unplayable_published = party.unplayable;
    party.controls_published = controls;
    party.line_published = current;
    party.countdown_published = countdown;
    party.holding_published = party.holding;
    party.volume_published = view.volume_percent;
}

// "SINGER - TITLE" as a console string.
std::string entry_text(const StageView& view, const PartyModuleEntry& e) {
    return to_console(e.singer) + " - " + view.song_titles[e.song];
}

// Whether the entry's song can play; when not, it is said in one line on
// the panel, on the pages and on standard error (the caller takes it out).
bool playable(const Stage& stage, const PartyModuleEntry& e) {
    bool known = e.song >= 0 && e.song < stage.view.song_count;
    std::string why = known ? stage.act.why_unplayable(static_cast<int16_t>(e.song)) : "no such song";
    if (why.empty()) return true;
    std::string title = known ? to_utf8(stage.view.song_titles[e.song]) : "?";
    why = to_utf8(why.c_str());
    party.unplayable = "Cannot play " + title + " for " + e.singer + ": " + why + ". Taken out of the queue.";
    party.unplayable_line = known ? "Cannot play: " + entry_text(stage.view, e) : "Cannot play a song";
    std::fprintf(stderr, "Party: cannot play %s for %s: %s; taken out of the queue\n", title.c_str(),
                 e.singer, why.c_str());
    return false;
}

// The countdown starts for the next song that can play; the ones that
// cannot are taken out on the way. False when none waits.
bool announce_next(const Stage& stage) {
    PartyModuleEntry e;
    party.counting = false;
    for (size_t n = 0; n < DROPS_AT_ONCE && party.module->announce(&e); ++n) {
        if (!playable(stage, e)) {
            party.module->drop(e.entry);
            continue;
        }
        party.announced = e.entry;
        party.counting = true;
        party.count_start = party.clock;
        return true;
    }
    return false;
}

// The song the countdown named is still the next (not taken back, nor
// moved by the host).
bool still_announced() {
    PartyModuleEntry next;
    return party.module->upcoming(&next, 1) > 0 && next.entry == party.announced;
}

void start_party_song(const Stage& stage) {
    PartyModuleEntry entry;
    party.counting = false;
    if (!party.module->take_next(&entry)) return;
    // Its files may have gone since it was announced.
    if (!playable(stage, entry)) {
        party.module->finish_now();
        return;
    }
    party.key_before = stage.view.key;
    party.singer = entry.singer;
    party.starting = true;
    stage.act.play_entry(static_cast<int16_t>(entry.song), entry.key);
}

// One of hear yourself's settings from the host's page, the others as they are.
void set_mic(const Stage& stage, const PartyCommand& c) {
    if (!stage.act.set_mic) return;
    const StageView& v = stage.view;
    stage.act.set_mic(c.kind == PARTY_MIC_ON ? c.value != 0 : v.mic_on,
                      c.kind == PARTY_MIC_LEVEL ? c.value : v.mic_level_percent,
                      c.kind == PARTY_MIC_ECHO ? static_cast<uint8_t>(c.value) : v.mic_echo);
}

void run_command(const Stage& stage, const PartyCommand& c) {
    switch (c.kind) {
        case PARTY_SKIP:  // taken only while its song is sung
            stage.act.stop();
            break;
        case PARTY_STOP:
            party.holding = true;
            party.counting = false;
            stage.act.stop();
            break;
        case PARTY_START_NOW:
            party.holding = false;
            stage.act.stop();
            start_party_song(stage);
            break;
        case PARTY_VOLUME:
            stage.act.set_volume(c.value);
            break;
        case PARTY_CLOSE:
            party_close(stage);
            break;
        case PARTY_MIC_ON:
        case PARTY_MIC_LEVEL:
        case PARTY_MIC_ECHO:
            set_mic(stage, c);
            break;
        case PARTY_SCORE_LEVEL:
            if (stage.act.set_score_level) stage.act.set_score_level(static_cast<uint8_t>(c.value));
            break;
    }
}

bool run_commands(const Stage& stage) {
    bool any = false;
    PartyCommand commands[COMMANDS_AT_ONCE];
    while (party.open) {
        size_t n = party.module->take_commands(commands, COMMANDS_AT_ONCE);
        for (size_t i = 0; i < n && party.open; ++i) run_command(stage, commands[i]);
        any = any || n > 0;
        if (n < COMMANDS_AT_ONCE) break;
    }
    return any;
}

PartyQr qr_of(const std::string& text) {
    std::vector<uint8_t> dark(QR_MAX_MODULES * QR_MAX_MODULES);
    PartyQr qr;
    qr.size = party.module->qr(text.c_str(), dark.data(), dark.size());
    qr.dark.assign(dark.begin(), dark.begin() + qr.size * qr.size);
    return qr;
}

std::string key_text(int16_t key) {
    return key == 0 ? "" : ", key " + std::string(key > 0 ? "+" : "") + std::to_string(key);
}

PartyPanel guests_panel(const StageView& view) {
    PartyPanel panel;
    panel.code_text = party.address;
    panel.lines.push_back({"Sing with us! Scan the code or open", 15});
    panel.lines.push_back({party.address, 11});
    panel.lines.push_back({"", 15});
    PartyModuleEntry next[PANEL_ENTRIES];
    size_t count = party.module->upcoming(next, PANEL_ENTRIES);
    if (count == 0) {
        panel.lines.push_back({"No song waiting: add yours from your phone.", 15});
    } else {
        // On one line where it fits, else the song on a line of its own.
        std::string up_next = "Up next: " + entry_text(view, next[0]);
        if (party_panel_fit(up_next, PARTY_PANEL_CELLS) == up_next) {
            panel.lines.push_back({up_next, 14});
        } else {
            panel.lines.push_back({"Up next:", 14});
            panel.lines.push_back({entry_text(view, next[0]), 14});
        }
        if (party.holding)
            panel.lines.push_back({"Paused by the host" + key_text(next[0].key) + ".", 15});
        else if (party.counting)
            panel.lines.push_back({"Starts in " + std::to_string(std::max(0, party.countdown_published.value_or(0))) +
                                       " s" + key_text(next[0].key), 15});
        for (size_t i = 1; i < count; ++i)
            panel.lines.push_back({(i == 1 ? "Then: " : "      ") + entry_text(view, next[i]), 7});
    }
    if (!party.unplayable_line.empty()) {
        panel.lines.push_back({"", 15});
        panel.lines.push_back({party.unplayable_line, 12});
    }
    if (!song_result.empty()) {
        panel.lines.push_back({"", 15});
        panel.lines.push_back({song_result, 15});
    }
    return panel;
}

PartyPanel host_panel() {
    PartyPanel panel;
    panel.code_text = party.host_link;
    panel.lines.push_back({"For the host's eyes only:", 14});
    panel.lines.push_back({"the host's link, for your own phone.", 14});
    panel.lines.push_back({"", 15});
    panel.lines.push_back({"Guests, look away: this code can skip,", 15});
    panel.lines.push_back({"stop, reorder and close the party.", 15});
    panel.lines.push_back({"", 15});
    panel.lines.push_back({"H hides it. The terminal that started", 7});
    panel.lines.push_back({"the player shows the link too.", 7});
    return panel;
}

// The window's party panel while no song plays; true when it drew.
bool draw_panel(const StageView& view) {
    if (view.playing) {
        party.panel_shown = false;
        return false;
    }
    PartyPanel panel = party.host_code ? host_panel() : guests_panel(view);
    std::string key = panel.code_text;
    for (const PartyPanelLine& l : panel.lines) key += "\n" + std::to_string(l.colour) + l.text;
    if (party.panel_shown && key == party.panel_drawn) return false;
    panel.code = qr_of(panel.code_text);
    ptr_hide();
    party_panel_draw(panel);
    ptr_show();
    party.panel_shown = true;
    party.panel_drawn = key;
    return true;
}

// The next two in turn, as one line: the first gets the room the second
// leaves it, and each at least half when both are long.
std::string next_line(const StageView& view) {
    PartyModuleEntry next[2];
    size_t count = party.module->upcoming(next, 2);
    if (count == 0) return "Nothing waiting: add your song at " + party.address;
    std::string first = "Next: " + entry_text(view, next[0]) + key_text(next[0].key);
    if (count == 1) return first;
    std::string second = "   Then: " + entry_text(view, next[1]);
    const int room = PARTY_BANNER_CELLS, half = room / 2;
    int first_cells = party_panel_cells(first), second_cells = party_panel_cells(second);
    if (first_cells + second_cells <= room) return first + second;
    if (first_cells <= half) return first + party_panel_fit(second, room - first_cells);
    if (second_cells <= half) return party_panel_fit(first, room - second_cells) + second;
    return party_panel_fit(first, half) + party_panel_fit(second, room - half);
}

// Who sings and who is next, above and below the lyrics while a song
// plays; blank again between songs. True when it drew.
bool draw_banner(const StageView& view) {
    if (!view.playing) {
        if (!party.banner_shown) return false;
        ptr_hide();
        party_banner_blank();
        ptr_show();
        party.banner_shown = false;
        return true;
    }
    PartyBanner banner;
    std::string title = view.song_titles[view.selected];
    banner.now = party.party_song ? "Now singing: " + to_console(party.singer) + " - " + title
                                  : "Now playing: " + title;
    banner.next = next_line(view);
    std::string key = banner.now + "\n" + banner.next;
    if (party.banner_shown && key == party.banner_drawn) return false;
    ptr_hide();
    party_banner_draw(banner);
    ptr_show();
    party.banner_shown = true;
    party.banner_drawn = key;
    return true;
}

void autoplay(const Stage& stage) {
    if (stage.view.playing || party.holding) {
        party.counting = false;
        return;
    }
    // Nothing named yet, or the song named was taken back or moved: the
    // next one is named, with a countdown of its own.
    if (!party.counting || !still_announced()) {
        if (!announce_next(stage)) return;
    }
    if (party.clock - party.count_start >= seconds_to_ticks(PARTY_COUNTDOWN_SECONDS)) start_party_song(stage);
}

// The catalogue in UTF-8, as the module takes it.
struct Songbook {
    std::vector<std::string> titles;
    std::vector<PartyModuleSong> songs;
};

void fill_songbook(const StageView& view, Songbook* book) {
    book->titles.reserve(static_cast<size_t>(std::max<int16_t>(view.song_count, 0)));
    for (int16_t i = 0; i < view.song_count; ++i) book->titles.push_back(to_utf8(view.song_titles[i]));
    for (int16_t i = 0; i < view.song_count; ++i)
        book->songs.push_back({view.song_files[i], book->titles[static_cast<size_t>(i)].c_str()});
}

// The party's song is over (or the party closes under it): it leaves the
// turns, for good.
void finish_party_song() { party.module->finish_now(); }

// The module, loaded on the first opening; when it cannot be, the title
// says so in a line, and the terminal why.
bool have_module(const Stage& stage) {
    if (party.module) return true;
    std::string error;
    bool missing = false;
    party.module = party_module_load(&error, &missing);
    if (party.module) return true;
    std::fprintf(stderr, "Party: %s; the party stays closed\n", error.c_str());
    party.unavailable = std::string("no party: ") + PARTY_MODULE_FILE +
                        (missing ? " is missing" : " cannot be loaded");
    stage.act.update_title();
    return false;
}

}  // namespace

bool party_is_open() { return party.open; }

void party_open(const Stage& stage) {
    if (party.open) return;
    if (!party.unavailable.empty()) {
        party.unavailable.clear();
        stage.act.update_title();
    }
    if (!have_module(stage)) return;
    Songbook book;
    fill_songbook(stage.view, &book);
    std::string listen = party_listen_address();
    char token[PARTY_HOST_TOKEN_BYTES] = {};
    char message[1024] = {};
    int port = party.module->open(book.songs.data(), book.songs.size(), listen.c_str(), platform_wake,
                                  stage.view.volume_percent, token, message, sizeof message);
    if (message[0]) std::fprintf(stderr, "%s\n", message);
    if (port < 0) return;
    // A song of the last party may still play: its key goes back when it ends.
    const PartyModule* module = party.module;
    bool party_song = party.party_song;
    int16_t key_before = party.key_before;
    std::string singer = party.singer;
    party = Session{};
    party.module = module;
    party.party_song = party_song;
    party.key_before = key_before;
    party.singer = singer;
    party.open = true;
    party.last_tick = stage.view.ticks;
    std::string base = "http://" + party_shown_address(listen) + ":" + std::to_string(port) + "/";
    party.address = base;
    party.host_link = base + "host?k=" + token;
    dos_printf("%s\n%s\n", party.address.c_str(), party.host_link.c_str());
    std::fflush(stdout);
    publish(stage, true);
    stage.act.update_title();
}

// The streams ended, the server and the saver stopped (the last turns
// written); the module stays loaded for the next party.
static void stop_serving() {
    party.module->close();
    party.open = false;
}

void party_close(const Stage& stage) {
    if (!party.open) return;
    // A song of the party that plays on is done with as far as the turns
    // go; its key still goes back when it ends.
    if (party.party_song) finish_party_song();
    bool blank = party.panel_shown && !stage.view.playing;
    stop_serving();
    ptr_hide();
    if (blank) party_panel_blank();
    if (party.banner_shown) party_banner_blank();
    ptr_show();
    party.panel_shown = false;
    party.banner_shown = false;
    party.host_code_later = false;
    stage.act.update_title();
}

bool party_handle_key(const Stage& stage, uint16_t word) {
    if (stage.view.record_mode) return false;
    char c = static_cast<char>(word & 0xFF);
    if (c == 'p' || c == 'P') {
        if (party.open) party_close(stage);
        else party_open(stage);
        return true;
    }
    if (c == 'h' || c == 'H') {
        if (!party.open) return true;
        // The host's secret is never put over a song the room is watching.
        if (stage.view.playing) {
            party.host_code_later = true;
            stage.act.update_title();
            return true;
        }
        party.host_code = !party.host_code;
        party.host_code_start = party.clock;
        party.panel_shown = false;
        return true;
    }
    return false;
}

bool party_pass(const Stage& stage) {
    if (!party.open) return false;
    advance_clock(stage.view);
    bool drew = run_commands(stage);
    if (!party.open) return true;
    if (party.host_code &&
        party.clock - party.host_code_start >= seconds_to_ticks(PARTY_HOST_CODE_SECONDS)) {
        party.host_code = false;
        party.panel_shown = false;
    }
    autoplay(stage);
    publish(stage, false);
    bool panel = draw_panel(stage.view);
    bool banner = draw_banner(stage.view);
    return panel || banner || drew;
}

uint32_t party_wait_limit(const Stage& stage) {
    if (!party.open) return UINT32_MAX;
    // A song plays: every change wakes the main line, and nothing of the
    // party's is due on a clock (but the host code's end).
    uint32_t limit = stage.view.playing ? UINT32_MAX : IDLE_LIMIT_TICKS;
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

std::string party_song_started(const Stage& stage) {
    // Whatever the last song left is not this one's.
    song_result.clear();
    if (!party.open) return "-";
    party.party_song = party.starting;
    party.starting = false;
    party.counting = false;
    party.host_code = false;
    if (party.panel_shown) {
        // The first page went over the panel: the song gets a clean window.
        ptr_hide();
        lyr_redraw_window();
        ptr_show();
    }
    party.panel_shown = false;
    advance_clock(stage.view);
    publish(stage, true);
    // In the console's encoding, as the title beside it in the score's file.
    return party.party_song ? to_console(party.singer) : "-";
}

void party_song_stopped(const Stage& stage, const std::string& result) {
    song_result = result;
    if (party.party_song) {
        if (party.open) finish_party_song();
        party.party_song = false;
        stage.act.set_key(party.key_before);
    }
    if (!party.open) return;
    party.unplayable.clear();
    party.unplayable_line.clear();
    if (party.host_code_later) {
        party.host_code_later = false;
        stage.act.update_title();
    }
    publish(stage, true);
}

void party_shutdown() {
    if (party.open) stop_serving();
}

std::string party_caption_part() {
    if (!party.open) return party.unavailable;
    return "party at " + party.address + (party.host_code_later ? " (the host's link between songs)" : "");
}
