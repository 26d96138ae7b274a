// Any bytes a client may send the party's server, read as the server reads
// them: Beast's parser with the party's limits, fed in pieces as reads
// bring them, the head checked before any of the body, then the API. What
// is held never passes the limits, a refused head has none of its body
// read, and every answer is a known status. Byte 0 sets the size of the
// pieces; "\xFF N C" in the rest stands for N * 64 bytes C, so that short
// inputs reach past the limits.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include <boost/beast/core/flat_buffer.hpp>

#include "console/text_fold.h"
#include "fuzz_support.h"
#include "party/party_http.h"
#include "party/party_text.h"

namespace http = boost::beast::http;

namespace {

PartyState* party_state() {
    static PartyState* state = [] {
        auto* s = new PartyState;
        for (const char* t : {"Jos\xC3\xA9", "Twinkle"}) s->songs.push_back({"s.mod", t, con_fold(t)});
        s->names = {[s](int32_t i) { return s->songs[static_cast<size_t>(i)].file; },
                    [](const std::string&) { return 0; }};
        s->host_token = "0123456789abcdef0123456789abcdef";
        s->hosts = {"127.0.0.1:8080", "localhost:8080"};
        return s;
    }();
    return state;
}

std::string expand(const uint8_t* data, size_t size) {
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && i + 2 < size) {
            out.append(size_t{data[i + 1]} * 64, static_cast<char>(data[i + 2]));
            i += 2;
        } else {
            out += static_cast<char>(data[i]);
        }
    }
    return out;
}

bool known(int status) {
    for (int k : {0, 200, 201, 202, 204, 400, 403, 404, 405, 409, 411, 413, 414, 415, 421, 429, 431})
        if (status == k) return true;
    return false;
}

// One request off the bytes, as the connection reads it: its status.
int read_request(std::string_view* rest, size_t step) {
    PartyHttpParser parser;
    party_http_limits(&parser);
    boost::beast::flat_buffer buffer(PARTY_HEAD_MAX);
    for (;;) {
        size_t room = buffer.max_size() - buffer.size();
        size_t n = std::min({room, step, rest->size()});
        if (room == 0) return party_http_error_status(http::error::buffer_overflow);
        if (n == 0) return 0;  // the client went before the request ended
        auto into = buffer.prepare(n);
        std::memcpy(into.data(), rest->data(), n);
        buffer.commit(n);
        rest->remove_prefix(n);
        boost::beast::error_code ec;
        buffer.consume(parser.put(buffer.data(), ec));
        if (ec == http::error::need_more) continue;
        if (ec) return party_http_error_status(ec);
        if (parser.is_header_done() && !parser.is_done()) {
            int refusal = party_http_head_status(parser);
            if (refusal != 0) return refusal;
        }
        if (!parser.is_done()) continue;
        if (int refusal = party_http_head_status(parser)) return refusal;
        if (parser.get().body().size() > PARTY_BODY_MAX) std::abort();
        PartyResponse answer = party_api_handle(party_state(), party_http_request(parser.get()));
        party_http_response(answer, parser.get().method() == http::verb::head, parser.get().keep_alive());
        return answer.status;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz_fresh_machine();
    std::string bytes = expand(data + 1, size - 1);
    std::string_view rest = bytes;
    size_t step = 1 + data[0] % 32 * 256;
    // Requests one after another on one connection, as a kept one brings them.
    for (int i = 0; i < 4 && !rest.empty(); ++i) {
        int status = read_request(&rest, step);
        if (!known(status)) std::abort();
        if (status == 0 || status >= 400) break;
    }
    PartyState* state = party_state();
    std::lock_guard<std::mutex> hold(state->lock);
    if (party_waiting_count(state->turns) > PARTY_MAX_ENTRIES) std::abort();
    if (party_waiting_count(state->turns) == PARTY_MAX_ENTRIES) state->turns = PartyTurns{};
    state->commands.clear();
    return 0;
}
