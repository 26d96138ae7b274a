// The party's web server: cpp-httplib's, on its own threads, answering
// through party_api_handle and streaming the state to the pages as
// server-sent events. At most PARTY_CONNECTIONS connections are served at
// once (each has a thread, an event stream too); one past that waits up to
// a second for a free thread, and is then told the server is busy (503).
#pragma once
#include <string>

#include "party/party_state.h"

constexpr int PARTY_FIRST_PORT = 8080;
constexpr int PARTY_LAST_PORT = 8099;
constexpr int PARTY_CONNECTIONS = 64;
// Event streams hold their thread while the page is open; past this many,
// a page is told to come back (its browser retries by itself), so that
// the rest always serve the requests.
constexpr int PARTY_STREAMS = 48;

// Listens on the address (0.0.0.0 for all) at the first free port from
// PARTY_FIRST_PORT to PARTY_LAST_PORT and serves the state from then on;
// the port, or -1 when none could be had.
int party_server_start(PartyState* state, const std::string& address);
// Ends every stream and connection and joins the server's threads. The
// state's closing flag must be set (the streams end on it).
void party_server_stop();
