// The hooks where what sits beside the play screen's own controls (the
// party, the score) meets the play loop, playback and shutdown, all on the
// main line. Each capability is off by default, and while off it draws
// nothing and changes nothing, so the play screen stays exactly the one the
// controls draw. A capability adds its call to each hook here, in the order
// given, and nowhere else in the loop.
#pragma once
#include <cstdint>

// A key of the play screen that the key and tempo keys did not take: each
// capability's own. True when it was acted on.
bool hooks_handle_key(uint16_t word);
// Once per pass of the play loop, after the click and the lyric line: true
// when it drew something (more may follow at once, so the loop does not
// sleep on that pass).
bool hooks_pass();
// The longest the play loop may sleep now, in ticks: UINT32_MAX for as long
// as no input comes.
uint32_t hooks_wait_limit();
// A module has just started, or a song has just ended: by its end marker,
// Stop, or Play of another song.
void hooks_song_started();
void hooks_song_stopped();
// Before the player and the screen go, on every way out of the program.
void hooks_shutdown();
