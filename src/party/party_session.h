// The party on the main line: P opens and closes it, H shows the host's
// link as a QR code for a while, and each pass of the play loop carries
// out what the pages asked, counts down to the next song and starts it.
// Only the main line calls these, through the play hooks, and sees the
// play screen only through the stage they hand it; the server's threads
// reach it through the shared state's commands and the wake.
#pragma once
#include <cstdint>
#include <string>

#include "stage/stage.h"

constexpr int PARTY_COUNTDOWN_SECONDS = 10;
constexpr int PARTY_HOST_CODE_SECONDS = 15;

// P and H on the play screen: true when the key was one of them.
bool party_handle_key(const Stage& stage, uint16_t word);
bool party_is_open();
void party_open(const Stage& stage);
void party_close(const Stage& stage);
// One pass of the play loop; true when it drew something.
bool party_pass(const Stage& stage);
// The longest the loop may sleep, in ticks (UINT32_MAX while closed).
uint32_t party_wait_limit(const Stage& stage);
// A song has started: whom it is for, the singer of the turn when the
// party started it, else "-".
std::string party_song_started(const Stage& stage);
// A song has ended, leaving result (its score's summary, or empty) for the
// panel between songs.
void party_song_stopped(const Stage& stage, const std::string& result);
void party_shutdown();
// "party at http://ADDRESS:PORT/" while open, empty otherwise.
std::string party_caption_part();
