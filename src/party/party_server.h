// The party's web server: Boost.Beast's HTTP over Asio, on one thread of
// its own, answering through party_api_handle and streaming the state to
// the pages as server-sent events. Made for a network anyone's phone is on:
// every read is bounded before it is held (party_http.h), each request has
// a deadline of its own, and at most PARTY_CONNECTIONS connections are held
// at once, those waiting for their first request included. A newcomer past
// them takes the place of one that waits for a request, or of one whose
// request has taken more than a second; with none such, it is closed at
// once.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "party/party_state.h"

constexpr int PARTY_FIRST_PORT = 8080;
constexpr int PARTY_LAST_PORT = 8099;
constexpr size_t PARTY_CONNECTIONS = 64;
// Event streams hold their connection while the page is open; past this
// many, a page is told to come back (its browser retries by itself), so
// that the rest always serve the requests.
constexpr int PARTY_STREAMS = 48;
// The server holds at most this share of the open files the process may
// have (1/8), so that the player keeps the rest for its own: songs, fonts,
// the display and the sound server.
constexpr size_t PARTY_FILES_SHARE = 8;

// Listens on the address (0.0.0.0 for all) at the first free port from
// PARTY_FIRST_PORT to PARTY_LAST_PORT and serves the state from then on;
// the port, or -1 when none could be had. The state's hosts are set to the
// names it answers to.
int party_server_start(PartyState* state, const std::string& address);
// Ends every stream and connection and joins the server's thread. The
// state's closing flag must be set.
void party_server_stop();
// The connections the server holds at most: PARTY_CONNECTIONS, or fewer
// when the open files allowed are few. Raises the soft limit of open files
// to the hard one first, where it may.
size_t party_server_connection_limit();
// The Host values a request may carry: each of this machine's IPv4
// addresses (only the listen address when it names one) and localhost,
// with the port.
std::vector<std::string> party_server_hosts(const std::string& address, int port);
