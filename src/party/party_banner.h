// The party's two lines around the lyric window while a song plays: who
// sings it on row 14, just above the lyrics, and who sings next on row 28,
// just below them, both across the window's width (columns 2..77). Neither
// row is ever drawn on by the lyrics, the score's lines or the pitch lane
// (which takes the song list's place), so the song's own screen stays
// where it is.
#pragma once
#include <string>

constexpr int PARTY_BANNER_CELLS = 76;

struct PartyBanner {
    std::string now;   // console strings, cut to PARTY_BANNER_CELLS
    std::string next;
};

void party_banner_draw(const PartyBanner& banner);
// Both rows blank again, as the screen has them without a party.
void party_banner_blank();
