// Play, Stop and Exit, the channel indicators and the volume arrows.
#pragma once
#include <cstdint>
#include <string>

constexpr int16_t VOLUME_STEP = 5;
// play_volume_step's direction: the up arrow's and the down arrow's.
constexpr int VOLUME_LOUDER = 0;
constexpr int VOLUME_SOFTER = 1;

struct MixerState {
    uint16_t channel_volume[4] = {255, 255, 255, 255};
    int16_t volume_percent = 100;
};
extern MixerState mixer_state;

uint16_t play_level_for_percent();
void play_start();
// Why play_start would end the program on the entry (its lyrics or module
// cannot be read, or do not fit in memory), tried without keeping or
// playing anything; empty when it would play (and while a song plays).
std::string play_why_unplayable(int16_t entry);
void play_stop();
// The next lyric line current; at the list's end the song stops. The
// pointer stays hidden from the advance through the stop.
void play_advance_lyrics();
void play_exit();
void play_toggle_channel(int i);
void play_volume_step(int direction);  // VOLUME_LOUDER or VOLUME_SOFTER
// Steps the volume to the nearest step of percent (0..100), as the arrows
// would, with the pointer hidden.
void play_set_volume(int percent);
