// The player's own search for the party's module (the unit tests link the
// module's table directly instead, tests/party/party_module_linked.cpp).
#include <unistd.h>

#include <climits>

#include "party/party_module_load.h"

#ifndef CANTOVO_PARTY_MODULE_FOLDER
#define CANTOVO_PARTY_MODULE_FOLDER ""
#endif

namespace {

const PartyModule* loaded = nullptr;

std::string program_path() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

}  // namespace

const PartyModule* party_module_load(std::string* error, bool* missing) {
    if (loaded) return loaded;
    std::vector<std::string> places = party_module_places(program_path(), CANTOVO_PARTY_MODULE_FOLDER);
    std::string tried;
    for (const std::string& place : places) {
        if (access(place.c_str(), F_OK) != 0) {
            tried += (tried.empty() ? "" : " or ") + place;
            continue;
        }
        // The first one there is the one meant: its fault is the news.
        *missing = false;
        loaded = party_module_open_file(place, error);
        return loaded;
    }
    *missing = true;
    *error = std::string(PARTY_MODULE_FILE) + " is not installed (" +
             (tried.empty() ? "the program's own folder is unknown" : "looked for " + tried) + ")";
    return nullptr;
}
