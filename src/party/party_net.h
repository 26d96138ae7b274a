// Where the party listens and the address it shows the guests.
#pragma once
#include <string>

// CANTOVO_PARTY_LISTEN when set (tests keep the server on 127.0.0.1 with
// it), otherwise all interfaces: 0.0.0.0.
std::string party_listen_address();
// The address guests type or scan: the listen address when it names one,
// otherwise the machine's first IPv4 address that is not loopback, or
// 127.0.0.1 when it has none.
std::string party_shown_address(const std::string& listen);
