// One connection to the party's server, on the server's one thread: its
// requests read within their limits and deadlines and answered through the
// API, or its event stream kept. What the connections share (party_server.cpp
// owns it) is touched on that thread only.
#pragma once
#include <utility>  // before Asio: its coroutine support needs std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>

#include <chrono>
#include <list>
#include <memory>

#include "party/party_state.h"

using PartyClock = std::chrono::steady_clock;

// Deadlines: the whole request from its first byte (or from the connection's
// opening, for its first), the wait for the next request on a kept
// connection, and each write.
constexpr auto PARTY_REQUEST_TIME = std::chrono::seconds(5);
constexpr auto PARTY_IDLE_TIME = std::chrono::seconds(2);
constexpr auto PARTY_WRITE_TIME = std::chrono::seconds(5);
// A request still being read after this long may be cut off to make room
// for a newcomer: a phone's request comes whole in milliseconds.
constexpr auto PARTY_SLOW_TIME = std::chrono::seconds(1);

struct PartyLink {
    explicit PartyLink(boost::asio::ip::tcp::socket socket)
        : stream(std::move(socket)), wait(stream.get_executor()) {}
    boost::beast::tcp_stream stream;
    boost::asio::steady_timer wait;  // an event stream's sleep, cut short by a change
    bool waiting = false;
    // From when it may be closed for a newcomer past the limit: at once
    // while it waits for a request, a second into one, never while it is
    // answered or streams.
    PartyClock::time_point spare_from;
    std::list<PartyLink*>::iterator place;  // in PartyServing::links
    bool listed = false;
};

struct PartyServing {
    PartyState* state = nullptr;
    std::list<PartyLink*> links;  // every connection held
    int streams = 0;
    long served = 0;
};

// Serves the connection until it ends; it leaves serving->links then.
boost::asio::awaitable<void> party_serve(PartyServing* serving, std::unique_ptr<PartyLink> link);
// The held connection that may best be closed for a newcomer, or nullptr.
PartyLink* party_spare_link(PartyServing* serving, PartyClock::time_point now);
// Closes the connection at once; its coroutine ends on its own.
void party_drop_link(PartyServing* serving, PartyLink* link);
