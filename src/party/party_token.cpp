/*
 * Makes, checks, compares and hashes the party's secrets. Tokens and digests both come out of one
 * hex writer, in the lower-case alphabet the shape check accepts. A failing random source or hash
 * gives an empty string, which the comparison refuses even against another empty one.
 */
#include "party/party_token.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdint>

namespace {

std::string hex(const unsigned char* bytes, size_t count) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += DIGITS[bytes[i] >> 4];
        out += DIGITS[bytes[i] & 15];
    }
    return out;
}

}  // namespace

std::string party_new_token() {
    unsigned char bytes[PARTY_TOKEN_HEX / 2];
    size_t got = 0;
    // getrandom may fill only part of the request or be interrupted by a signal, so the loop goes
    // on from got until the array is full.
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return "";
        got += static_cast<size_t>(n);
    }
    return hex(bytes, sizeof bytes);
}

bool party_token_shaped(std::string_view text) {
    if (text.size() != PARTY_TOKEN_HEX) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool party_same_secret(std::string_view a, std::string_view b) {
    // The length is no secret (every token has the same); the bytes are.
    if (a.size() != b.size() || a.empty()) return false;
    // Differing bits pile up in diff; leaving at the first mismatch would show its position in the
    // timing.
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string party_digest(std::string_view text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), out, &length, EVP_sha256(), nullptr) != 1) return "";
    return hex(out, length);
}
