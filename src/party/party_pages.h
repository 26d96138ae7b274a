// The party's pages, built into the program from web/ (a generated source):
// only these are served, and no request reaches the file system.
#pragma once
#include <cstddef>
#include <string_view>

struct PartyPage {
    const char* name;  // file name in web/
    const unsigned char* bytes;
    size_t size;
};
extern const PartyPage PARTY_PAGES[];
extern const size_t PARTY_PAGE_COUNT;

// The page of that file name, or nullptr.
const PartyPage* party_page(std::string_view name);
