// Placeholder until playback control lands.
#include "app/playback.h"

MixerState mixer_state;
uint16_t play_level_for_percent() { return 0; }
void play_start() {}
void play_stop() {}
void play_exit() {}
void play_toggle_channel(int) {}
void play_volume_step(int) {}
void play_draw_button(const char*, int16_t, int16_t) {}
void play_draw_button_pressed(const char*, int16_t, int16_t) {}
