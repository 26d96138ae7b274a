// The party's module on the player's side: found and loaded when the party
// first opens, then kept for the rest of the run.
#pragma once
#include <string>
#include <vector>

#include "party/party_module.h"

constexpr const char* PARTY_MODULE_FILE = "libcantovo-party.so";

// Where the module may be, first to last, for the program at program_path:
// the install's private library folder (private_folder, relative to the
// program's folder, or absolute), then beside the program (the build tree).
// Nothing relative to the working folder: none when program_path is not an
// absolute path and private_folder is relative.
std::vector<std::string> party_module_places(const std::string& program_path,
                                             const std::string& private_folder);
// Loads the module at path and checks that it is the one this program was
// built with; nullptr and *error (one line) when not.
const PartyModule* party_module_open_file(const std::string& path, std::string* error);
// The module, looked for where party_module_places says, on the first call
// and on every call after a failure; nullptr and *error when none loads,
// *missing when there was none to load.
const PartyModule* party_module_load(std::string* error, bool* missing);
