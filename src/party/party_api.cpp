#include "party/party_api.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "console/text_fold.h"
#include "party/party_pages.h"
#include "party/party_text.h"
#include "party/party_token.h"

using Json = nlohmann::json;

const PartyHeader PARTY_HEADERS[] = {
    {"Content-Security-Policy",
     "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
     "connect-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"Cache-Control", "no-store"},
};
const size_t PARTY_HEADER_COUNT = sizeof PARTY_HEADERS / sizeof PARTY_HEADERS[0];

namespace {

constexpr const char* JSON_TYPE = "application/json";

// Who asks: their guest token (new when they brought none), the digest
// their entries are kept under, and whether they hold the host's token.
struct Caller {
    std::string guest;
    std::string owner;
    bool host = false;
    bool new_guest = false;
};

// Compact output on one line. Bytes that are not UTF-8 become U+FFFD; the library's default
// handler would throw here instead.
std::string dump(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

PartyResponse answer(int status, const Json& body) {
    PartyResponse r;
    r.status = status;
    r.content_type = JSON_TYPE;
    r.body = dump(body);
    return r;
}

// Every refusal of the API's: its status and a reason a person can read.
PartyResponse refuse(int status, const std::string& reason) {
    return answer(status, {{"error", reason}});
}

PartyResponse no_content() {
    PartyResponse r;
    r.status = 204;
    return r;
}

// The value of a cookie in a Cookie header, or empty.
std::string cookie_value(std::string_view header, std::string_view name) {
    // The first pair with the name wins. For "a=1; b=2" and name b, the first round drops "a=1;",
    // the second strips the space and returns "2".
    while (!header.empty()) {
        size_t end = header.find(';');
        std::string_view pair = header.substr(0, end);
        while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
        // The pair must be longer than the name, so that the character after the name exists; it
        // must be '=', or a cookie whose name merely begins the same would match.
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=')
            return std::string(pair.substr(name.size() + 1));
        if (end == std::string_view::npos) break;
        header.remove_prefix(end + 1);
    }
    return "";
}

// HttpOnly hides the token from page scripts, and Strict keeps browsers from sending it with
// requests started by other sites. The value goes in unescaped, so it must hold no semicolon.
std::string cookie(const char* name, const std::string& value) {
    return std::string(name) + "=" + value + "; Path=/; HttpOnly; SameSite=Strict";
}

Caller identify(const PartyState& state, const PartyRequest& request) {
    Caller c;
    c.guest = cookie_value(request.cookie, PARTY_GUEST_COOKIE);
    if (!party_token_shaped(c.guest)) {
        c.guest = party_new_token();
        c.new_guest = true;
    }
    c.owner = party_digest(c.guest);
    std::string_view auth = request.authorization;
    // A remote without cookies can send the host's token in the Authorization header. The scheme
    // must match exactly, capital B and one space included.
    std::string bearer = auth.substr(0, 7) == "Bearer " ? std::string(auth.substr(7)) : "";
    c.host = party_same_secret(cookie_value(request.cookie, PARTY_HOST_COOKIE), state.host_token) ||
             party_same_secret(bearer, state.host_token);
    return c;
}

// A request that changes something must come from the party's own pages:
// an Origin naming any other site is refused. Remotes that send none pass.
bool from_own_pages(const PartyRequest& request) {
    if (!request.has_origin) return true;
    // Both sides carry the port when it is not the default one, so the same machine on another
    // port counts as another site. A request with an Origin but no Host is refused.
    return !request.host.empty() && request.origin == "http://" + request.host;
}

// The body as a JSON object, or nullopt-like discarded value.
bool read_object(const PartyRequest& request, Json* out) {
    if (request.body.size() > PARTY_BODY_MAX) return false;
    *out = Json::parse(request.body, nullptr, false);
    // The parser was told not to throw, so bad text gives a discarded value. Valid JSON that is an
    // array, a number or a string is turned down too, because the callers look up members by name.
    return !out->is_discarded() && out->is_object();
}

// An integer member within [low, high]; absent gives fallback when
// optional. False for any other type or value.
bool int_member(const Json& object, const char* name, long low, long high, bool optional,
                long fallback, long* out) {
    auto it = object.find(name);
    if (it == object.end()) {
        *out = fallback;
        return optional;
    }
    if (!it->is_number_integer()) return false;
    // The library keeps non-negative numbers it parsed as unsigned and negative ones as signed.
    // Reading a value above INT64_MAX as signed would wrap it, so each kind is compared with the
    // range in its own type before the cast to long.
    if (it->is_number_unsigned()) {
        uint64_t v = it->get<uint64_t>();
        if (v > static_cast<uint64_t>(high)) return false;
        *out = static_cast<long>(v);
    } else {
        int64_t v = it->get<int64_t>();
        if (v < low || v > high) return false;
        *out = static_cast<long>(v);
    }
    // Catches what the unsigned branch leaves: a value under a positive low, and a negative high.
    // With an empty songbook high is -1, which becomes the largest uint64_t and lets song 0
    // through the first test; here 0 <= -1 fails.
    return *out >= low && *out <= high;
}

bool string_member(const Json& object, const char* name, std::string* out) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return false;
    *out = it->get<std::string>();
    return true;
}

// After a change made under the lock: saved, the pages and the main line
// told. The lock is released.
void after_change(PartyState* state, std::unique_lock<std::mutex>& held) {
    party_state_changed(state);
    // The lock itself is handed over, not just held, so the save may let go of it; the owns_lock
    // test covers both outcomes.
    party_state_save(state, held);
    if (held.owns_lock()) held.unlock();
    // Called after the unlock, so a main line that wakes at once does not wait for this thread's
    // lock. The callback may be unset.
    if (state->wake_main_line) state->wake_main_line();
}

// The names the pages use for PartyEcho and PartyScoreLevel, in their order.
const char* const ECHO_NAMES[] = {"off", "room", "hall"};
const char* const SCORE_LEVEL_NAMES[] = {"normal", "easy", "hard"};

template <size_t N>
const char* name_of(const char* const (&names)[N], int value) {
    return value >= 0 && static_cast<size_t>(value) < N ? names[value] : names[0];
}

// The value of a name of the list, or -1 for anything else.
template <size_t N>
int value_of(const char* const (&names)[N], const Json& name) {
    for (size_t i = 0; i < N && name.is_string(); ++i)
        if (name.get<std::string>() == names[i]) return static_cast<int>(i);
    return -1;
}

// The state and the song lists are written straight into their text, the
// members in the order a JSON object of them would give: they are made for
// many pages many times a second, and a tree of values would be thousands
// of small allocations each time, spread over every connection thread.
void put_text(std::string* out, const std::string& text) { *out += dump(Json(text)); }

void put_number(std::string* out, long long n) { *out += std::to_string(n); }

void put_member(std::string* out, const char* name) {
    // An open brace at the end means no member yet. A text value cannot be mistaken for it, since
    // its last character is the closing quote.
    if (out->back() != '{') *out += ',';
    *out += '"';
    *out += name;
    *out += "\":";
}

// Members go in alphabetical order, which is how the library's own objects come out. e.song is
// used as an index without a check, so it must be a valid songbook number.
void put_entry(std::string* out, const PartyState& state, const PartyEntry& e) {
    *out += '{';
    put_member(out, "entry");
    put_number(out, e.entry);
    put_member(out, "key");
    put_number(out, e.key);
    put_member(out, "singer");
    put_text(out, e.singer);
    put_member(out, "song");
    put_number(out, e.song);
    put_member(out, "title");
    put_text(out, state.songs[static_cast<size_t>(e.song)].title);
    *out += '}';
}

void put_now(std::string* out, const PartyNowPlaying& now) {
    if (!now.playing) {
        *out += "null";
        return;
    }
    *out += '{';
    put_member(out, "entry");
    if (now.entry == 0) *out += "null";
    else put_number(out, now.entry);
    put_member(out, "key");
    put_number(out, now.key);
    put_member(out, "line");
    put_text(out, now.line);
    put_member(out, "singer");
    put_text(out, now.singer);
    put_member(out, "title");
    put_text(out, now.title);
    *out += '}';
}

void put_mic(std::string* out, const PartyNowPlaying& now) {
    if (now.mic_on < 0) {
        *out += "null";
        return;
    }
    *out += '{';
    put_member(out, "echo");
    put_text(out, name_of(ECHO_NAMES, now.mic_echo));
    put_member(out, "level");
    put_number(out, now.mic_level);
    put_member(out, "on");
    *out += now.mic_on ? "true" : "false";
    *out += '}';
}

// The part of the state every page shares, made once per version.
const std::string& shared_state(PartyState* state) {
    if (state->state_json_version == state->version) return state->state_json;
    const PartyNowPlaying& now = state->now;
    const PartyTurns& turns = state->turns;
    std::string text = "{";
    text.reserve(256 + 128 * (party_waiting_count(turns) + turns.singers.size()));
    put_member(&text, "countdown");
    if (now.countdown >= 0) put_number(&text, now.countdown);
    else text += "null";
    put_member(&text, "holding");
    text += now.holding ? "true" : "false";
    put_member(&text, "mic");
    put_mic(&text, now);
    put_member(&text, "next");
    text += '[';
    for (const PartyEntry& e : party_upcoming(turns)) {
        if (text.back() != '[') text += ',';
        put_entry(&text, *state, e);
    }
    text += ']';
    put_member(&text, "now");
    put_now(&text, now);
    put_member(&text, "played");
    text += now.played ? "true" : "false";
    put_member(&text, "score_level");
    if (now.score_level < 0) text += "null";
    else put_text(&text, name_of(SCORE_LEVEL_NAMES, now.score_level));
    put_member(&text, "singers");
    text += '[';
    for (const PartySinger& s : turns.singers) {
        text += text.back() == '[' ? "{" : ",{";
        put_member(&text, "name");
        put_text(&text, s.name);
        put_member(&text, "waiting");
        put_number(&text, static_cast<long long>(s.songs.size()));
        text += '}';
    }
    text += ']';
    put_member(&text, "turn");
    put_number(&text, turns.turn < turns.singers.size() ? static_cast<long long>(turns.turn) : 0);
    put_member(&text, "unplayable");
    if (state->unplayable.empty()) text += "null";
    else put_text(&text, state->unplayable);
    put_member(&text, "unsaved");
    text += state->unsaved ? "true" : "false";
    put_member(&text, "volume");
    put_number(&text, now.volume);
    state->state_json.assign(text, 1);  // the members alone: each page gets its own beside them
    state->state_json_version = state->version;
    return state->state_json;
}

// A number from a path part: digits only, within uint32.
bool path_number(std::string_view text, uint32_t* out) {
    // Ten digits are enough for UINT32_MAX, 4294967295, and keep v at or below 9999999999, far
    // from overflowing 64 bits.
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    // Refuses 0 and ten-digit numbers that are too large, such as 4294967296, before the cast
    // would cut them down.
    if (v == 0 || v > UINT32_MAX) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// How well a title (folded) matches the search (folded, in words): 0 it
// starts with the text, 1 a word of it does, 2 the text is in it, 3 every
// word is in it; -1 no match.
int match_rank(const std::string& title, const std::string& text,
               const std::vector<std::string>& words) {
    size_t at = title.find(text);
    if (at == 0) return 0;
    for (; at != std::string::npos; at = title.find(text, at + 1)) {
        unsigned char before = static_cast<unsigned char>(title[at - 1]);
        if (before < 0x80 && !std::isalnum(before)) return 1;
    }
    if (title.find(text) != std::string::npos) return 2;
    for (const std::string& w : words)
        if (title.find(w) == std::string::npos) return -1;
    return 3;
}

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    for (size_t p = 0; p < text.size();) {
        size_t end = std::min(text.find(' ', p), text.size());
        if (end > p) words.push_back(text.substr(p, end - p));
        p = end + 1;
    }
    return words;
}

// The songs that match, the best first (catalogue order among equals); at
// most limit of them.
PartyResponse search(PartyState* state, const PartyRequest& request) {
    if (request.q.size() > PARTY_SEARCH_MAX * 4 || party_utf8_length(request.q) == SIZE_MAX ||
        party_utf8_length(request.q) > PARTY_SEARCH_MAX)
        return refuse(400, "search text is not UTF-8 of at most 64 characters");
    uint32_t limit = UINT32_MAX;
    if (!request.limit.empty() &&
        (!path_number(request.limit, &limit) || limit > PARTY_SEARCH_RESULTS_MAX))
        return refuse(400, "limit must be a whole number from 1 to 1000");
    std::string folded = con_fold(request.q);
    std::vector<std::string> words = words_of(folded);
    // The songs are set before the server starts: no lock needed.
    std::vector<std::vector<size_t>> ranked(4);
    for (size_t i = 0; i < state->songs.size(); ++i) {
        int rank = words.empty() ? 0 : match_rank(state->songs[i].folded, folded, words);
        if (rank >= 0) ranked[static_cast<size_t>(rank)].push_back(i);
    }
    PartyResponse r;
    r.content_type = JSON_TYPE;
    r.body = "[";
    uint32_t given = 0;
    for (const std::vector<size_t>& songs : ranked)
        for (size_t i = 0; i < songs.size() && given < limit; ++i, ++given) {
            r.body += r.body.size() == 1 ? "{" : ",{";
            put_member(&r.body, "id");
            put_number(&r.body, static_cast<long long>(songs[i]));
            put_member(&r.body, "title");
            put_text(&r.body, state->songs[songs[i]].title);
            r.body += '}';
        }
    r.body += ']';
    return r;
}

PartyResponse queue_song(PartyState* state, const PartyRequest& request, const Caller& caller) {
    Json body;
    if (!read_object(request, &body)) return refuse(400, "the body is no JSON object");
    long song = 0, key = 0;
    if (!int_member(body, "song", 0, static_cast<long>(state->songs.size()) - 1, false, 0, &song))
        return refuse(400, "song is no song of the songbook");
    std::string raw_name;
    if (!string_member(body, "singer", &raw_name)) return refuse(400, "singer is no text");
    std::string name = party_clean_name(raw_name);
    if (name.empty())
        return refuse(400, "singer must be 1 to 24 characters a person can see: no control or format "
                           "characters, no accent standing alone");
    if (!int_member(body, "key", PARTY_KEY_MIN, PARTY_KEY_MAX, true, 0, &key))
        return refuse(400, "key must be a whole number from -6 to 6");
    std::unique_lock<std::mutex> held(state->lock);
    uint32_t entry = 0;
    PartyResult result = party_add(&state->turns, static_cast<int32_t>(song), name,
                                   static_cast<int16_t>(key), caller.owner, caller.host, &entry);
    if (result == PARTY_FULL) return refuse(429, "the queue is full (200 songs)");
    if (result == PARTY_SINGER_FULL) return refuse(429, "this singer has 5 songs waiting already");
    if (result == PARTY_GUEST_FULL) return refuse(429, "you have 5 songs waiting already");
    if (result == PARTY_NAME_TAKEN) return refuse(409, "another guest sings under this name");
    after_change(state, held);
    return answer(201, {{"entry", entry}});
}

PartyResponse take_back(PartyState* state, uint32_t entry, const Caller& caller) {
    std::unique_lock<std::mutex> held(state->lock);
    PartyResult result = party_remove_entry(&state->turns, entry, caller.owner, caller.host);
    if (result == PARTY_NOT_FOUND) return refuse(404, "no such entry waiting");
    if (result == PARTY_FORBIDDEN) return refuse(403, "not your entry");
    after_change(state, held);
    return no_content();
}

PartyResponse move_entry(PartyState* state, uint32_t entry, const PartyRequest& request) {
    Json body;
    long to = 0;
    if (!read_object(request, &body) || !int_member(body, "to", 0, 1000, false, 0, &to))
        return refuse(400, "to must be a place from 0");
    std::unique_lock<std::mutex> held(state->lock);
    if (party_move_entry(&state->turns, entry, static_cast<size_t>(to)) != PARTY_OK)
        return refuse(404, "no such entry waiting");
    after_change(state, held);
    return no_content();
}

// Serves both singer routes; to is read only for a move, so a removal needs just the name.
PartyResponse change_singer(PartyState* state, const PartyRequest& request, bool remove) {
    Json body;
    std::string name;
    long to = 0;
    if (!read_object(request, &body) || !string_member(body, "singer", &name))
        return refuse(400, "singer is no text");
    if (!remove && !int_member(body, "to", 0, 1000, false, 0, &to))
        return refuse(400, "to must be a place from 0");
    std::unique_lock<std::mutex> held(state->lock);
    PartyResult result = remove ? party_remove_singer(&state->turns, name)
                                : party_move_singer(&state->turns, name, static_cast<size_t>(to));
    if (result != PARTY_OK) return refuse(404, "no such singer");
    after_change(state, held);
    return no_content();
}

PartyResponse queue_commands(PartyState* state, const std::vector<PartyCommand>& commands) {
    {
        std::lock_guard<std::mutex> held(state->lock);
        state->commands.insert(state->commands.end(), commands.begin(), commands.end());
    }
    if (state->wake_main_line) state->wake_main_line();
    PartyResponse r;
    r.status = 202;  // the player acts on it in a moment
    return r;
}

PartyResponse command(PartyState* state, PartyCommand c) { return queue_commands(state, {c}); }

// Whether the player has hear yourself (mic) or scoring levels, as it last
// published.
bool has_control(PartyState* state, bool mic) {
    std::lock_guard<std::mutex> held(state->lock);
    return (mic ? state->now.mic_on : state->now.score_level) >= 0;
}

// Any of on, level and echo, each a command of its own.
PartyResponse set_mic(PartyState* state, const PartyRequest& request) {
    constexpr const char* RULE =
        "give on (true or false), level (a whole number from 0 to 200) or echo (off, room or hall)";
    if (!has_control(state, true))
        return refuse(409, "this player cannot play the microphone through the speakers");
    Json body;
    if (!read_object(request, &body)) return refuse(400, RULE);
    std::vector<PartyCommand> asked;
    if (auto on = body.find("on"); on != body.end()) {
        if (!on->is_boolean()) return refuse(400, RULE);
        asked.push_back({PARTY_MIC_ON, on->get<bool>() ? 1 : 0});
    }
    long level = 0;
    if (body.contains("level")) {
        if (!int_member(body, "level", 0, PARTY_MIC_LEVEL_MAX, false, 0, &level))
            return refuse(400, RULE);
        asked.push_back({PARTY_MIC_LEVEL, static_cast<int>(level)});
    }
    if (body.contains("echo")) {
        int echo = value_of(ECHO_NAMES, body["echo"]);
        if (echo < 0) return refuse(400, RULE);
        asked.push_back({PARTY_MIC_ECHO, echo});
    }
    if (asked.empty()) return refuse(400, RULE);
    return queue_commands(state, asked);
}

PartyResponse set_score_level(PartyState* state, const PartyRequest& request) {
    if (!has_control(state, false)) return refuse(409, "this player has no scoring levels");
    Json body;
    int level = -1;
    if (read_object(request, &body) && body.contains("level"))
        level = value_of(SCORE_LEVEL_NAMES, body["level"]);
    if (level < 0) return refuse(400, "level must be normal, easy or hard");
    return command(state, {PARTY_SCORE_LEVEL, level});
}

// The song playing is ended by the main line, and only if it is still the
// one named when the command is taken (party_module.cpp); the one announced
// is taken out here.
PartyResponse skip(PartyState* state, const PartyRequest& request) {
    Json body;
    long entry = 0;
    if (!read_object(request, &body) ||
        !int_member(body, "entry", 1, PARTY_LAST_ENTRY, false, 0, &entry))
        return refuse(400,
                      "entry must be the entry of the song playing or announced, as the state gives it");
    std::unique_lock<std::mutex> held(state->lock);
    switch (party_skip(&state->turns, static_cast<uint32_t>(entry))) {
        case PARTY_SKIP_SUNG:
            held.unlock();
            return command(state, {PARTY_SKIP, 0, static_cast<uint32_t>(entry)});
        case PARTY_SKIP_DROPPED:
            after_change(state, held);
            return no_content();
        case PARTY_SKIP_NOT_NEXT: return refuse(409, "that song is neither playing nor announced");
        case PARTY_SKIP_OVER: break;
    }
    return refuse(409, "that song was already over");
}

PartyResponse host_command(PartyState* state, const PartyRequest& request, std::string_view what) {
    if (what == "skip") return skip(state, request);
    if (what == "stop") return command(state, {PARTY_STOP, 0});
    if (what == "start") return command(state, {PARTY_START_NOW, 0});
    if (what == "close") return command(state, {PARTY_CLOSE, 0});
    if (what == "mic") return set_mic(state, request);
    if (what == "score") return set_score_level(state, request);
    Json body;
    long volume = 0;
    if (!read_object(request, &body) || !int_member(body, "volume", 0, 100, false, 0, &volume))
        return refuse(400, "volume must be a whole number from 0 to 100");
    return command(state, {PARTY_VOLUME, static_cast<int>(volume)});
}

PartyResponse page(const char* name, const char* type) {
    const PartyPage* p = party_page(name);
    if (!p) return refuse(404, "no such page");
    PartyResponse r;
    r.content_type = type;
    r.body.assign(reinterpret_cast<const char*>(p->bytes), p->size);
    return r;
}

const char* type_of(std::string_view name) {
    if (name.ends_with(".js")) return "text/javascript; charset=utf-8";
    if (name.ends_with(".css")) return "text/css; charset=utf-8";
    if (name.ends_with(".svg")) return "image/svg+xml";
    return "text/html; charset=utf-8";
}

PartyResponse state_answer(PartyState* state, const Caller& caller) {
    PartyResponse r;
    r.content_type = JSON_TYPE;
    // party_state_json takes the lock itself; holding it here would deadlock, since std::mutex is
    // not recursive.
    r.body = party_state_json(state, caller.owner, caller.host);
    return r;
}

PartyResponse method_not_allowed(const char* allow) {
    PartyResponse r = refuse(405, std::string("this address takes ") + allow + " only");
    r.allow = allow;
    return r;
}

// The host's link carries the token as k. Opening it stores the token in a cookie, so identify
// recognises later requests without it; a caller who already has the cookie needs no k.
PartyResponse host_page(PartyState* state, const PartyRequest& request, const Caller& caller,
                        std::vector<std::string>* cookies) {
    bool by_link = party_same_secret(request.k, state->host_token);
    if (!caller.host && !by_link) {
        PartyResponse r = page("denied.html", "text/html; charset=utf-8");
        r.status = 403;
        return r;
    }
    if (by_link) cookies->push_back(cookie(PARTY_HOST_COOKIE, state->host_token));
    return page("host.html", "text/html; charset=utf-8");
}

PartyResponse route(PartyState* state, const PartyRequest& request, const Caller& caller,
                    std::vector<std::string>* cookies) {
    std::string_view path = request.path;
    const std::string& m = request.method;
    bool get = m == "GET" || m == "HEAD";
    if (path == "/") return get ? page("guest.html", type_of(".html")) : method_not_allowed("GET");
    if (path == "/host") return get ? host_page(state, request, caller, cookies) : method_not_allowed("GET");
    if (path == "/api/songs") return get ? search(state, request) : method_not_allowed("GET");
    if (path == "/api/state")
        return get ? state_answer(state, caller) : method_not_allowed("GET");
    if (path == "/api/events") {
        if (!get) return method_not_allowed("GET");
        PartyResponse r;
        r.event_stream = true;
        r.owner = caller.owner;
        r.host = caller.host;
        return r;
    }
    bool changes = path.starts_with("/api/");
    if (changes && !from_own_pages(request)) return refuse(403, "request from another site");
    if (path == "/api/queue") return m == "POST" ? queue_song(state, request, caller) : method_not_allowed("POST");
    if (path.starts_with("/api/queue/")) {
        std::string_view rest = path.substr(11);
        bool moving = rest.ends_with("/move");
        uint32_t entry = 0;
        if (!path_number(moving ? rest.substr(0, rest.size() - 5) : rest, &entry))
            return refuse(404, "no such entry");
        if (!moving) return m == "DELETE" ? take_back(state, entry, caller) : method_not_allowed("DELETE");
        if (m != "POST") return method_not_allowed("POST");
        if (!caller.host) return refuse(403, "for the host only");
        return move_entry(state, entry, request);
    }
    for (std::string_view what : {"skip", "stop", "start", "close", "volume", "mic", "score"}) {
        if (!changes || path.substr(5) != what) continue;
        if (m != "POST") return method_not_allowed("POST");
        if (!caller.host) return refuse(403, "for the host only");
        return host_command(state, request, what);
    }
    if (path == "/api/singers/move" || path == "/api/singers/remove") {
        if (m != "POST") return method_not_allowed("POST");
        if (!caller.host) return refuse(403, "for the host only");
        return change_singer(state, request, path.ends_with("remove"));
    }
    if (get && path.size() > 1 && path.find('/', 1) == std::string_view::npos) {
        std::string_view name = path.substr(1);
        // Only the pages' own files; the page files themselves go by their routes.
        if (!name.ends_with(".html")) {
            const PartyPage* p = party_page(name);
            if (p) return page(p->name, type_of(name));
        }
    }
    return refuse(404, "no such page");
}

}  // namespace

// Joins the shared text with the two members that differ per caller. shared_state leaves out both
// outer braces, so they are added here: a guest with entries 4 and 9 gets the common members, then
// "mine":[4,9],"host":false.
std::string party_state_json(PartyState* state, const std::string& owner, bool host) {
    std::lock_guard<std::mutex> held(state->lock);
    std::string mine;
    for (const PartySinger& s : state->turns.singers)
        for (const PartyEntry& e : s.songs)
            if (e.owner == owner) mine += (mine.empty() ? "" : ",") + std::to_string(e.entry);
    return "{" + shared_state(state) + ",\"mine\":[" + mine + "],\"host\":" + (host ? "true" : "false") + "}";
}

bool party_host_allowed(const PartyState& state, std::string_view host) {
    std::string lower(host);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return std::find(state.hosts.begin(), state.hosts.end(), lower) != state.hosts.end();
}

PartyResponse party_api_handle(PartyState* state, const PartyRequest& request) {
    // Before anything is read or changed: a page of another site whose name
    // was pointed at this machine (DNS rebinding) names its own host here.
    if (!party_host_allowed(*state, request.host)) return refuse(421, "not this party's address");
    Caller caller = identify(*state, request);
    if (caller.owner.empty() || caller.guest.empty()) return refuse(500, "no random source");
    std::vector<std::string> cookies;
    if (caller.new_guest) cookies.push_back(cookie(PARTY_GUEST_COOKIE, caller.guest));
    PartyResponse r = route(state, request, caller, &cookies);
    r.set_cookies = std::move(cookies);
    return r;
}
