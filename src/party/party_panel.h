// The party's panel in the lyric window (rows 15..27, columns 2..77) while
// no song plays: a QR code drawn as pixels, big enough for a phone across
// the room, and lines of text beside it.
#pragma once
#include <string>
#include <vector>

#include "party/party_qr.h"

// Cells of text beside the code on each row.
constexpr int PARTY_PANEL_CELLS = 46;

struct PartyPanelLine {
    std::string text;  // a console string, cut to the room beside the code
    int colour = 15;
};

struct PartyPanel {
    std::string code_text;  // what the QR code holds
    PartyQr code;           // ... as modules
    std::vector<PartyPanelLine> lines;
};

void party_panel_draw(const PartyPanel& panel);
// The window blank again, as the party found it.
void party_panel_blank();
// The console string cut to at most cells cells (a GB2312 pair is never
// split; colour swaps take no cell).
std::string party_panel_fit(const std::string& text, int cells);
// The cells the console string takes.
int party_panel_cells(const std::string& text);
