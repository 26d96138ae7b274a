// The sound output: one stream at a rate and channel count, filled by a
// render callback on the audio thread.
#pragma once
#include <cstdint>

// Fills frames frames of interleaved signed 16-bit samples.
using AudioRender = void (*)(void* user, int16_t* out, int frames);

// Opens the output. When no device can be had the stream still runs, into a
// silent sink at real-time pace, with one warning on standard error.
// Returns 0, or -1 for arguments no output accepts.
int audio_open(int rate, int channels, AudioRender render, void* user);
void audio_close();
bool audio_is_open();

// Frames rendered but not yet heard (device buffer); used to place the
// lyric clock on what the listener hears.
int audio_queued_frames();

// Holds the render callback off (the audio device lock).
void audio_lock();
void audio_unlock();
