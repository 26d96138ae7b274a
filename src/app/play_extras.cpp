// The one place the play loop meets what sits beside it. A capability adds
// its calls here, in the order given, and nowhere else in the loop.
#include "app/play_extras.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/key_tempo.h"
#include "app/sing_session.h"
#include "party/party_session.h"
#include "platform/vga.h"

SongTurn song_turn;

namespace {

void add_part(std::string* title, const std::string& part) {
    if (part.empty()) return;
    *title += title->size() == 7 ? " - " : ", ";
    *title += part;
}

}  // namespace

bool extras_handle_key(uint16_t word) {
    return key_tempo_handle_key(word) || party_handle_key(word) || sing_handle_key(word);
}

bool extras_pass() {
    // Both, every pass.
    bool party_drew = party_pass();
    bool sing_drew = sing_pass();
    return party_drew || sing_drew;
}

uint32_t extras_wait_limit() {
    return std::min(party_wait_limit(), sing_wait_limit());
}

void extras_song_started() {
    party_song_started();
    sing_song_started();
}

void extras_song_stopped() {
    // The score first: it writes the singer the party named, and leaves the
    // result the party's panel shows.
    sing_song_stopped();
    party_song_stopped();
}

void extras_shutdown() {
    sing_shutdown();
    party_shutdown();
}

void extras_update_caption() {
    std::string title = "Cantovo";
    add_part(&title, key_tempo_caption_part());
    add_part(&title, party_caption_part());
    add_part(&title, sing_caption_part());
    vga_set_caption(title.c_str());
}
