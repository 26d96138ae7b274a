// Any request to the party's API, without a socket: the path and method
// from the first byte, then the search text, the body, the cookie and the
// Origin, split at NUL bytes. Every answer is a known status with a JSON
// body (or none), and the turns stay within their limits.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "console/text_fold.h"
#include "fuzz_support.h"
#include "party/party_api.h"
#include "party/party_text.h"

namespace {

const char* PATHS[] = {"/", "/host", "/api/songs", "/api/state", "/api/queue", "/api/queue/1",
                       "/api/queue/2/move", "/api/skip", "/api/stop", "/api/start", "/api/volume",
                       "/api/close", "/api/singers/move", "/api/singers/remove", "/api/events",
                       "/common.js", "/api/queue/4294967296", "/x", "/api/mic", "/api/score"};
const char* METHODS[] = {"GET", "POST", "DELETE", "PUT"};
const std::string HOST = "0123456789abcdef0123456789abcdef";

PartyState* party_state() {
    static PartyState* state = [] {
        auto* s = new PartyState;
        for (const char* t : {"Jos\xC3\xA9", "Twinkle", "\xE8\x80\x81\xE8\x99\x8E"})
            s->songs.push_back({"s.mod", t, con_fold(t)});
        s->names = {[s](int32_t i) { return s->songs[static_cast<size_t>(i)].file; },
                    [](const std::string&) { return 0; }};
        s->host_token = HOST;
        s->hosts = {"127.0.0.1:8080"};
        s->now.mic_on = 0;  // the host's controls there, so their bodies are read
        s->now.score_level = 0;
        return s;
    }();
    return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz_fresh_machine();
    PartyState* state = party_state();
    std::vector<std::string> parts(4);
    size_t part = 0;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0 && part + 1 < parts.size()) ++part;
        else parts[part] += static_cast<char>(data[i]);
    }
    PartyRequest r;
    r.path = PATHS[data[0] % (sizeof PATHS / sizeof PATHS[0])];
    r.method = METHODS[(data[0] / 32) % 4];
    r.has_q = true;
    r.q = parts[0];
    r.k = parts[0];
    if (size_t amp = parts[0].find('&'); amp != std::string::npos) {  // a search and its limit
        r.q = parts[0].substr(0, amp);
        r.limit = parts[0].substr(amp + 1);
    }
    r.body = parts[1];
    r.cookie = parts[2];
    r.has_origin = !parts[3].empty();
    r.origin = parts[3];
    r.host = "127.0.0.1:8080";
    PartyResponse answer = party_api_handle(state, r);
    const int known[] = {200, 201, 202, 204, 400, 403, 404, 405, 409, 429};
    bool ok = false;
    for (int k : known) ok = ok || answer.status == k;
    if (!ok) std::abort();
    if (answer.content_type == "application/json" &&
        nlohmann::json::parse(answer.body, nullptr, false).is_discarded())
        std::abort();
    std::lock_guard<std::mutex> hold(state->lock);
    if (party_waiting_count(state->turns) > PARTY_MAX_ENTRIES) std::abort();
    for (const PartySinger& s : state->turns.singers)
        if (s.songs.size() > PARTY_MAX_PER_SINGER || party_clean_name(s.name) != s.name) std::abort();
    // A full queue now and then, so the limits are met and passed.
    if (party_waiting_count(state->turns) == PARTY_MAX_ENTRIES) state->turns = PartyTurns{};
    state->commands.clear();
    return 0;
}
