// QR codes of the party's links, as a square of modules. The encoder is
// the party module's (qrcodegen); the player asks it through the module's
// table and draws the square it gets.
#pragma once
#include <string>
#include <vector>

struct PartyQr {
    int size = 0;              // modules per side, without the quiet zone
    std::vector<bool> dark;    // size x size, row by row
};

// The code of the text (the lowest error correction that keeps the code
// small, raised where it costs no size); size 0 when it does not fit.
PartyQr party_qr(const std::string& text);
