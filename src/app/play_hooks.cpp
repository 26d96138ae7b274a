// The hooks: each calls the party's and the score's, in the order given.
#include "app/play_hooks.h"

#include <algorithm>

#include "app/app_stage.h"
#include "party/party_session.h"
#include "sing/sing_session.h"

SongTurn song_turn;

bool hooks_handle_key(uint16_t word) {
    return party_handle_key(word) || sing_handle_key(app_stage(), word);
}

bool hooks_pass() {
    // Both, every pass.
    bool party_drew = party_pass();
    bool sing_drew = sing_pass(app_stage());
    return party_drew || sing_drew;
}

uint32_t hooks_wait_limit() { return std::min(party_wait_limit(), sing_wait_limit(app_stage())); }

void hooks_song_started() {
    party_song_started();
    // Whatever the last song left is not this one's.
    song_turn.result.clear();
    sing_song_started(app_stage(), song_turn.singer);
}

void hooks_song_stopped() {
    // The score first: it writes the singer the party named, and leaves the
    // result the party's panel shows.
    song_turn.result = sing_song_stopped(app_stage());
    party_song_stopped();
}

void hooks_shutdown() {
    sing_shutdown(app_stage());
    party_shutdown();
}
