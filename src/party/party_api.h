// The party's HTTP requests as plain records: what the pages and other
// remotes ask, and the answer, with no socket in between, so that the whole
// of the request handling can be tested and fuzzed on its own. The server
// adapter only copies a request in and the answer out.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "party/party_state.h"

constexpr size_t PARTY_BODY_MAX = 4096;
constexpr const char* PARTY_GUEST_COOKIE = "cantovo_guest";
constexpr const char* PARTY_HOST_COOKIE = "cantovo_host";

struct PartyRequest {
    std::string method;  // GET, POST, DELETE, ...
    std::string path;    // without the query
    bool has_q = false;  // the query's q (search text), decoded
    std::string q;
    std::string k;       // the query's k (the host link's token), decoded
    std::string limit;   // the query's limit (the most search results wanted), decoded
    std::string body;
    // Headers, as sent (empty when absent).
    std::string cookie, authorization, origin, host;
    bool has_origin = false;
};

struct PartyResponse {
    int status = 200;
    std::string content_type;
    std::string body;
    std::vector<std::string> set_cookies;  // whole Set-Cookie values
    std::string allow;                     // for 405
    // /api/events: the adapter streams party_state_json for this guest.
    bool event_stream = false;
    std::string owner;
    bool host = false;
};

// A request whose Host is none of the state's hosts is 421, whatever it asks.
PartyResponse party_api_handle(PartyState* state, const PartyRequest& request);
// Whether the Host is one the party answers to (names in any case).
bool party_host_allowed(const PartyState& state, std::string_view host);
// /api/state's body for a guest (owner) and whether they hold the host's
// token. Takes the lock.
std::string party_state_json(PartyState* state, const std::string& owner, bool host);
// The headers every answer carries: no inline script, nothing framed, no
// address (the host's holds its token) sent on.
struct PartyHeader {
    const char* name;
    const char* value;
};
extern const PartyHeader PARTY_HEADERS[];
extern const size_t PARTY_HEADER_COUNT;
