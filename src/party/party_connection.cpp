#include "party/party_connection.h"

#include <boost/beast/http.hpp>

#include <string>

#include "party/party_http.h"
#include "party/party_server.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// A comment line while nothing changes keeps idle streams open, and finds
// the ones whose page has gone.
constexpr auto STREAM_PING = std::chrono::seconds(5);
// At most this often a page is sent the state: a burst of changes is one
// event, well within the second a change may take to reach every page.
constexpr auto STREAM_PACE = std::chrono::milliseconds(200);
// After a refusal the rest of what the client sends is read and dropped for
// a moment, so that closing does not reset the connection before the
// client has read why.
constexpr auto LINGER_TIME = std::chrono::seconds(1);
constexpr size_t LINGER_BYTES = 256 * 1024;

auto until_done(beast::error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

asio::awaitable<bool> write_answer(PartyLink& link, const PartyResponse& answer, bool head, bool keep) {
    PartyHttpResponse res = party_http_response(answer, head, keep);
    beast::error_code ec;
    link.stream.expires_after(PARTY_WRITE_TIME);
    co_await http::async_write(link.stream, res, until_done(ec));
    co_return !ec;
}

asio::awaitable<void> linger(PartyLink& link) {
    link.spare_from = PartyClock::now();
    beast::error_code ec;
    link.stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ec);
    char scrap[4096];
    size_t drained = 0;
    link.stream.expires_after(LINGER_TIME);
    while (!ec && drained < LINGER_BYTES)
        drained += co_await link.stream.async_read_some(asio::buffer(scrap), until_done(ec));
}

// The version now, and whether the party closes.
uint64_t version_of(PartyState* state, bool* closing) {
    std::lock_guard<std::mutex> hold(state->lock);
    *closing = state->closing;
    return state->version;
}

// Until the state's version passes last, the ping is due or the party closes.
asio::awaitable<void> await_change(PartyLink& link, PartyState* state, uint64_t last) {
    bool closing = false;
    if (version_of(state, &closing) != last || closing) co_return;
    beast::error_code ec;
    link.wait.expires_after(STREAM_PING);
    link.waiting = true;
    co_await link.wait.async_wait(until_done(ec));
    link.waiting = false;
}

asio::awaitable<bool> write_stream_head(PartyLink& link, const PartyResponse& answer) {
    http::response<http::empty_body> res{http::status::ok, 11};
    for (size_t i = 0; i < PARTY_HEADER_COUNT; ++i) res.set(PARTY_HEADERS[i].name, PARTY_HEADERS[i].value);
    for (const std::string& c : answer.set_cookies) res.insert(http::field::set_cookie, c);
    res.set(http::field::content_type, "text/event-stream");
    res.chunked(true);
    http::response_serializer<http::empty_body> head(res);
    beast::error_code ec;
    link.stream.expires_after(PARTY_WRITE_TIME);
    co_await http::async_write_header(link.stream, head, until_done(ec));
    co_return !ec;
}

// The state for this guest whenever it changes, and a comment line while
// nothing does; ends when the party closes or the page goes.
asio::awaitable<void> stream_events(PartyServing* serving, PartyLink& link, const PartyResponse& answer) {
    if (serving->streams >= PARTY_STREAMS) {
        PartyResponse busy = party_http_refusal(503);
        busy.set_cookies = answer.set_cookies;
        co_await write_answer(link, busy, false, false);
        co_return;
    }
    ++serving->streams;
    bool ok = co_await write_stream_head(link, answer);
    uint64_t last = 0;
    while (ok && link.listed) {
        co_await await_change(link, serving->state, last);
        bool closing = false;
        uint64_t now = version_of(serving->state, &closing);
        if (closing || !link.listed) break;
        std::string event = now != last ? "data: " + party_state_json(serving->state, answer.owner, answer.host) + "\n\n"
                                        : ": still here\n\n";
        bool changed = now != last;
        last = now;
        beast::error_code ec;
        link.stream.expires_after(PARTY_WRITE_TIME);
        co_await asio::async_write(link.stream, http::make_chunk(asio::buffer(event)), until_done(ec));
        ok = !ec;
        if (ok && changed) {
            link.wait.expires_after(STREAM_PACE);
            co_await link.wait.async_wait(until_done(ec));
        }
    }
    if (ok && link.listed) {
        beast::error_code ec;
        link.stream.expires_after(PARTY_WRITE_TIME);
        co_await asio::async_write(link.stream, http::make_chunk_last(), until_done(ec));
    }
    --serving->streams;
}

// One request read, within the limits, and answered; true when the
// connection is kept for another.
asio::awaitable<bool> serve_request(PartyServing* serving, PartyLink& link, beast::flat_buffer& buffer) {
    PartyHttpParser parser;
    party_http_limits(&parser);
    beast::error_code ec;
    co_await http::async_read_header(link.stream, buffer, parser, until_done(ec));
    int refusal = ec ? party_http_error_status(ec) : party_http_head_status(parser);
    if (!ec && refusal == 0) {
        co_await http::async_read(link.stream, buffer, parser, until_done(ec));
        if (ec) refusal = party_http_error_status(ec);
    }
    if (ec && refusal == 0) co_return false;
    link.spare_from = PartyClock::time_point::max();
    if (refusal != 0) {
        if (co_await write_answer(link, party_http_refusal(refusal), false, false)) co_await linger(link);
        co_return false;
    }
    const PartyHttpParser::value_type& message = parser.get();
    PartyResponse answer = party_api_handle(serving->state, party_http_request(message));
    ++serving->served;
    if (answer.event_stream) {
        co_await stream_events(serving, link, answer);
        co_return false;
    }
    bool keep = message.keep_alive() && answer.status != 421;
    bool written = co_await write_answer(link, answer, message.method() == http::verb::head, keep);
    co_return written && keep;
}

}  // namespace

asio::awaitable<void> party_serve(PartyServing* serving, std::unique_ptr<PartyLink> owned) {
    PartyLink& link = *owned;
    beast::flat_buffer buffer(PARTY_HEAD_MAX);
    try {
        for (bool first = true; link.listed; first = false) {
            link.spare_from = PartyClock::now();
            if (buffer.size() == 0) {
                // The wait for a request: a new connection's first counts
                // from its opening; a kept one waits less.
                beast::error_code ec;
                link.stream.expires_after(first ? PARTY_REQUEST_TIME : PARTY_IDLE_TIME);
                size_t got = co_await link.stream.async_read_some(buffer.prepare(PARTY_HEAD_MAX), until_done(ec));
                if (ec) break;
                buffer.commit(got);
                if (!first) link.stream.expires_after(PARTY_REQUEST_TIME);
            }
            link.spare_from = PartyClock::now() + PARTY_SLOW_TIME;
            if (!co_await serve_request(serving, link, buffer)) break;
        }
    } catch (const std::exception&) {
        // Out of memory and the like: this connection goes, the server stays.
    }
    if (link.listed) party_drop_link(serving, &link);
}

PartyLink* party_spare_link(PartyServing* serving, PartyClock::time_point now) {
    PartyLink* spare = nullptr;
    for (PartyLink* link : serving->links)
        if (link->spare_from <= now && (!spare || link->spare_from < spare->spare_from)) spare = link;
    return spare;
}

void party_drop_link(PartyServing* serving, PartyLink* link) {
    serving->links.erase(link->place);
    link->listed = false;
    beast::error_code ec;
    link->stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    link->stream.socket().close(ec);
    link->wait.cancel();
}
