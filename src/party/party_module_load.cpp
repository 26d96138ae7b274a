#include "party/party_module_load.h"

#include <dlfcn.h>

std::vector<std::string> party_module_places(const std::string& program_path,
                                             const std::string& private_folder) {
    std::vector<std::string> places;
    auto add = [&](const std::string& folder) {
        places.push_back(folder + (folder.back() == '/' ? "" : "/") + PARTY_MODULE_FILE);
    };
    // Never a folder found from the working one (the songs' folder): code
    // comes only from where the program itself is.
    bool known = !program_path.empty() && program_path.front() == '/';
    std::string folder = known ? program_path.substr(0, program_path.rfind('/') + 1) : "";
    if (!private_folder.empty() && private_folder.front() == '/') add(private_folder);
    else if (!private_folder.empty() && known) add(folder + private_folder);
    if (known) add(folder);
    return places;
}

const PartyModule* party_module_open_file(const std::string& path, std::string* error) {
    // Bound at once, so that a module missing a library fails here, and
    // kept to itself: its symbols serve no one else.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        *error = why ? why : path + ": cannot be loaded";
        return nullptr;
    }
    auto entry = reinterpret_cast<PartyModuleEntryPoint>(dlsym(handle, PARTY_MODULE_ENTRY));
    const PartyModule* module = entry ? entry() : nullptr;
    if (!module) {
        *error = path + ": not the party's module (no " + PARTY_MODULE_ENTRY + ")";
    } else if (module->version != PARTY_MODULE_VERSION || module->size != sizeof(PartyModule)) {
        *error = path + ": the party's module of another version (" + std::to_string(module->version) +
                 ", this program needs " + std::to_string(PARTY_MODULE_VERSION) + ")";
        module = nullptr;
    }
    if (!module) dlclose(handle);
    return module;
}
