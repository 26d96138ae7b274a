// Text from guests: names checked, their length in characters.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr size_t PARTY_NAME_MAX = 24;    // characters
constexpr size_t PARTY_SEARCH_MAX = 64;  // characters
constexpr uint32_t PARTY_SEARCH_RESULTS_MAX = 1000;  // the most a search may ask for

// The name with blanks (spaces of any width) trimmed at both ends, when it
// is valid UTF-8 of 1..PARTY_NAME_MAX characters a person sees as they are:
// no control or format character (bidi controls, zero-width ones, the byte
// order mark), and no combining mark at its start or after a blank. Empty
// otherwise, so a name of blanks or marks alone is none.
std::string party_clean_name(std::string_view name);
// Characters (code points) in valid UTF-8 text; SIZE_MAX when invalid.
size_t party_utf8_length(std::string_view text);
