/*
 * Counts the calls made under one operation name and, at the chosen count, raises a signal or
 * returns an errno; the setting and its count last the whole run.
 */
#include "kar_fault.h"

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Fault {
    std::string op;
    long at = 0;
    std::string what;
    long seen = 0;
};

// The variable read once; a malformed one is no fault at all.
Fault* fault() {
    static Fault parsed;
    static Fault* armed = [] () -> Fault* {
        const char* text = std::getenv("CANTOVO_KAR_FAULT");
        if (!text) return nullptr;
        std::string spec = text;
        // With no colon, first + 1 wraps to 0, so the second search stays in range.
        size_t first = spec.find(':'), second = spec.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) return nullptr;
        parsed.op = spec.substr(0, first);
        parsed.at = std::strtol(spec.c_str() + first + 1, nullptr, 10);
        parsed.what = spec.substr(second + 1);
        return parsed.at > 0 ? &parsed : nullptr;
    }();
    return armed;
}

}  // namespace

int kar_fault(const char* op) {
    Fault* f = fault();
    // With write:2:EIO the second write alone fails; other operations leave the count as it is.
    if (!f || f->op != op || ++f->seen != f->at) return 0;
    if (f->what == "KILL") raise(SIGKILL);
    if (f->what == "INT") raise(SIGINT);
    if (f->what == "TERM") raise(SIGTERM);
    if (f->what == "EXDEV") return EXDEV;
    if (f->what == "ENOSPC") return ENOSPC;
    if (f->what == "EIO") return EIO;
    // Reached when a signal's handler returns, or when WHAT is none of these words.
    return 0;
}
