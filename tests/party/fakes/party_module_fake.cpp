// Shared libraries that are not the party's module this program needs: one
// without the module's entry, and (with PARTY_FAKE_STALE) one whose table
// is of another version, as a module left from an older install would be.
#include "party/party_module.h"

#ifdef PARTY_FAKE_STALE
namespace {
const PartyModule STALE = {PARTY_MODULE_VERSION + 1, sizeof(PartyModule), nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}
extern "C" const PartyModule* cantovo_party_module(void) { return &STALE; }
#else
extern "C" int cantovo_something_else(void) { return 1; }
#endif
