// Secrets of the party: random tokens for the host and the guests, compared
// in constant time, and the digest a guest's entries are kept under (the
// queue file never holds a token itself).
#pragma once
#include <string>
#include <string_view>

constexpr size_t PARTY_TOKEN_HEX = 32;  // 128 bits

// 128 bits from the kernel's random source, as 32 lower-case hex digits;
// empty when the source fails (the party then does not open).
std::string party_new_token();
// True when the text is a token's shape: 32 lower-case hex digits.
bool party_token_shaped(std::string_view text);
// Equal, in a time that does not depend on where they differ.
bool party_same_secret(std::string_view a, std::string_view b);
// The SHA-256 of the text, as 64 lower-case hex digits.
std::string party_digest(std::string_view text);
