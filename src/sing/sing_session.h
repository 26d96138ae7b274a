// The score: a singer scored against the song's own tune. S switches it on
// or off for the run (before Play or during a song), C calibrates the
// room's round trip. While a scored song plays the microphone is open, the
// lane shows the tune and the voice, and the tally runs; when the song ends
// the lyric window shows the score and a line goes to Cantovo.SCO. Off, it
// opens nothing, draws nothing and changes nothing. The play loop reaches it
// only through the play hooks, and it sees the play screen only through the
// stage they hand it.
#pragma once
#include <cstdint>
#include <string>

#include "stage/stage.h"

// S, C or, while the score is on, L (either case): true when it was one
// of them, and acted on. L steps the level the next songs are scored at:
// normal, easy, hard.
bool sing_handle_key(const Stage& stage, uint16_t word);
// A pass of the play loop while a scored song plays: the feed, the voice,
// the tally, the lane. True when more is waiting at once.
bool sing_pass(const Stage& stage);
// While a scored song plays, the ticks until the lane next moves (the
// voice is taken and drawn then: between two steps nothing shows it), at
// least one; else no limit.
uint32_t sing_wait_limit(const Stage& stage);
// A song has started, for the singer the party named ("-" for nobody).
void sing_song_started(const Stage& stage, const std::string& singer);
// The song ended (end marker, Stop, or Play of another song): the score,
// for the notes the song reached. Its one-line summary ("8734 Superstar
// (25/27 notes)"), or empty when the song was not scored.
std::string sing_song_stopped(const Stage& stage);
// Everything let go, and off again.
void sing_shutdown(const Stage& stage);
// The level (a row of SCORE_LEVELS) songs are scored at from the next one
// on; the song being scored keeps the level it started with. Out of range:
// nothing changes.
void sing_set_level(const Stage& stage, int level);
// The level the next songs are scored at (a row of SCORE_LEVELS).
int sing_level();
// "score on", with the level unless normal ("score on, hard": the song's
// while one is scored, else the next one's), then in brackets a level
// chosen for the next song and why a song goes unscored; while off, only
// why C waits.
std::string sing_caption_part();
// On for the run (S).
bool sing_is_on();
