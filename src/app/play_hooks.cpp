// The hooks: each calls the party's and the score's, in the order given.
#include "app/play_hooks.h"

#include <algorithm>

#include "sing/sing_session.h"
#include "party/party_session.h"

SongTurn song_turn;

bool hooks_handle_key(uint16_t word) { return party_handle_key(word) || sing_handle_key(word); }

bool hooks_pass() {
    // Both, every pass.
    bool party_drew = party_pass();
    bool sing_drew = sing_pass();
    return party_drew || sing_drew;
}

uint32_t hooks_wait_limit() { return std::min(party_wait_limit(), sing_wait_limit()); }

void hooks_song_started() {
    party_song_started();
    sing_song_started();
}

void hooks_song_stopped() {
    // The score first: it writes the singer the party named, and leaves the
    // result the party's panel shows.
    sing_song_stopped();
    party_song_stopped();
}

void hooks_shutdown() {
    sing_shutdown();
    party_shutdown();
}
