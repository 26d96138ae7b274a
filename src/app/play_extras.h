// What sits beside the play screen's own controls (the party, the score):
// the play loop, playback and shutdown call in here, on the main line, at
// the points each of them needs. Each is off by default, and while off it
// draws nothing and changes nothing, so the play screen stays exactly the
// one the controls draw. They reach the player the way the keys do: through
// the player's one record of sound settings and the main line's own loop.
#pragma once
#include <cstdint>
#include <string>

// A key of the play screen beyond the mouse controls: the key and tempo
// keys, then each capability's own. True when it was acted on.
bool extras_handle_key(uint16_t word);
// Once per pass of the play loop, after the click and the lyric line: true
// when it drew something (more may follow at once, so the loop does not
// sleep on that pass).
bool extras_pass();
// The longest the play loop may sleep now, in ticks: UINT32_MAX for as long
// as no input comes.
uint32_t extras_wait_limit();
// A module has just started (playing is 1), or a song has just ended
// (playing is 0): by its end marker, Stop, or Play of another song.
void extras_song_started();
void extras_song_stopped();
// Before the player and the screen go, on every way out of the program.
void extras_shutdown();

// The window title: "Cantovo", or "Cantovo - " with what is on, the parts
// joined by ", " ("key -2, tempo 80%").
void extras_update_caption();

// Who the song is for and what it left: the party names the singer before
// it starts a song ("-" when nobody does), and the score leaves its line
// for the screen between songs (empty when none).
struct SongTurn {
    std::string singer = "-";
    std::string result;
};
extern SongTurn song_turn;
