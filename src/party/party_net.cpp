/*
 * Takes the listening address from the environment, then turns the all-interfaces one, which no
 * guest can dial, into an address of this machine by walking its interfaces.
 */
#include "party/party_net.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdlib>

std::string party_listen_address() {
    const char* chosen = std::getenv("CANTOVO_PARTY_LISTEN");
    // A variable set but empty counts as not set.
    return chosen && *chosen ? chosen : "0.0.0.0";
}

std::string party_shown_address(const std::string& listen) {
    if (listen != "0.0.0.0") return listen;
    std::string found = "127.0.0.1";
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // getifaddrs gives a null address for an interface that has none, so the pointer is tested
        // before its family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        if ((i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_UP)) continue;
        char text[INET_ADDRSTRLEN];
        const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) {
            found = text;
            break;
        }
    }
    freeifaddrs(list);
    return found;
}
