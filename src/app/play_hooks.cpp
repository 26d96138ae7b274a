// The hooks: each calls the party's and the score's, in the order given.
#include "app/play_hooks.h"

#include <algorithm>

#include "app/app_stage.h"
#include "party/party_session.h"
#include "sing/sing_session.h"

bool hooks_handle_key(uint16_t word) {
    return party_handle_key(app_stage(), word) || sing_handle_key(app_stage(), word);
}

bool hooks_pass() {
    // Both, every pass.
    bool party_drew = party_pass(app_stage());
    bool sing_drew = sing_pass(app_stage());
    return party_drew || sing_drew;
}

uint32_t hooks_wait_limit() {
    return std::min(party_wait_limit(app_stage()), sing_wait_limit(app_stage()));
}

void hooks_song_started() {
    // The party first: it says whom the song is for, and the score's line
    // names that singer.
    std::string singer = party_song_started(app_stage());
    sing_song_started(app_stage(), singer);
}

void hooks_song_stopped() {
    // The score first: the party's panel between songs shows what it left.
    std::string result = sing_song_stopped(app_stage());
    party_song_stopped(app_stage(), result);
}

void hooks_shutdown() {
    sing_shutdown(app_stage());
    party_shutdown();
}
