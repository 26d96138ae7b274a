// The MOD player, over libxmp: load a module, play it in the background on the
// audio output, set each channel's level, stop. While it plays it owns the
// timer and feeds the tick handler it found from the audio actually played.
#pragma once
#include <cstdint>

constexpr uint16_t MOD_OK = 0;
constexpr uint16_t MOD_LOAD_FAILED = 1;
constexpr uint16_t MOD_BUSY = 2;
constexpr uint16_t MOD_NO_MEMORY = 4;

// The rates the player mixes at; a configured rate outside is clamped.
constexpr uint16_t MOD_RATE_MIN = 5000;
constexpr uint16_t MOD_RATE_MAX = 44000;

void mod_init();
// Levels for the module's channel 4, 3, 2 and 1, in that order (low 8 bits).
void mod_set_volumes(uint16_t ch4, uint16_t ch3, uint16_t ch2, uint16_t ch1);
// Key in semitones (MOD_KEY_MIN..MOD_KEY_MAX) and tempo in percent of the
// song's own (MOD_TEMPO_MIN..MOD_TEMPO_MAX), for the song playing (heard at
// once) and the next ones; values outside are clamped.
constexpr int MOD_KEY_MIN = -6;
constexpr int MOD_KEY_MAX = 6;
constexpr int MOD_TEMPO_MIN = 50;
constexpr int MOD_TEMPO_MAX = 150;
void mod_set_key(int key);
void mod_set_tempo(int percent);
// How far the song's own clock is ahead of the tick count, in ticks, as the
// sound heard gives it: 0 at the song's own tempo.
int32_t mod_song_tick_offset();
// The song's own time heard now, in seconds, while a song plays; once it has
// stopped, where it stopped (0 before any song).
double mod_song_seconds_heard();
void mod_play(const char* name, int16_t end_mode, int16_t skip_volume_slide, uint16_t rate,
              int16_t device, uint16_t* status);
void mod_stop();
// Whether mod_play would load the module now (MOD_OK, MOD_LOAD_FAILED or
// MOD_NO_MEMORY, as it would say), tried in a context of its own and given
// back: nothing is kept and nothing plays.
uint16_t mod_check(const char* name);
