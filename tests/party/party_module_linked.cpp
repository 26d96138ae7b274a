// The party's module as the unit tests have it: linked in, not loaded, so
// that the session runs on the headless machine against the very code the
// module is built from. (The loading itself: party_module_load_test.cpp.)
#include "party/party_module_load.h"

const PartyModule* party_module_load(std::string*, bool*) { return cantovo_party_module(); }
