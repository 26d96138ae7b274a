// The sound output: one stream at a rate and channel count, filled by a
// render callback on the audio thread.
//
// An output may keep a long buffer, so that neither the program nor a sound
// server wakes often. What it has queued but not yet played can then be
// taken back when the player's levels change: the output asks the source to
// render again from a frame just ahead of what is being heard, and plays
// that instead, so a mute is heard at once however long the buffer.
#pragma once
#include <cstdint>

// Fills frames frames of interleaved signed 16-bit samples, the next ones of
// the stream.
using AudioRender = void (*)(void* user, int16_t* out, int frames);
// Called about once per timer tick while the stream is open (from the
// timer's thread, never at the same time as itself), so that a player can
// keep its clock on the audio heard between two renders.
using AudioClock = void (*)(void* user);
// Moves the source back to a frame at or after from (frames since the
// stream opened) and returns it: the next render starts there. -1 when it
// cannot go back now. Called under the render lock.
using AudioRewind = int64_t (*)(void* user, int64_t from);

struct AudioSource {
    AudioRender render = nullptr;
    AudioClock clock = nullptr;    // may be null
    AudioRewind rewind = nullptr;  // may be null: nothing is ever taken back
    void* user = nullptr;
};

// Opens the output. When no device can be had the stream still runs, into a
// silent sink at real-time pace, with one warning on standard error; the
// same when the sound server goes away while the stream plays.
// Returns 0, or -1 for arguments no output accepts.
int audio_open(int rate, int channels, const AudioSource& source);
// Closes the stream; what is still queued is dropped, so the output falls
// silent at once.
void audio_close();
bool audio_is_open();

// Frames the listener has heard since the stream opened: what the lyric
// clock is placed on.
int64_t audio_heard_frames();

// True when the open output queues so much that it takes audio back on a
// change (the source's rewind is then used); false for short buffers.
bool audio_takes_back();
// The source changed how it renders (new levels): an output that takes
// back replaces what it queued but has not played, as soon as it can. Does
// nothing for the others, whose buffers play out within a few ms anyway.
void audio_take_back();

// Holds the render callback off (the audio device lock).
void audio_lock();
void audio_unlock();
