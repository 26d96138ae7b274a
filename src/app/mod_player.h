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
void mod_play(const char* name, int16_t end_mode, int16_t skip_volume_slide, uint16_t rate,
              int16_t device, uint16_t* status);
void mod_stop();
