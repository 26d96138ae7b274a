// What the record stream shares with the playback stream's connection to a
// PulseAudio (or PipeWire) server: its main loop and context. Only the two
// streams' own files include this.
#pragma once
#include <pulse/pulseaudio.h>

#include <functional>

// The connection while the playback stream is open on a server (and the
// server has not gone away); null otherwise. Used under the loop's lock.
pa_threaded_mainloop* pulse_loop();
pa_context* pulse_context();
// Waits, the loop's lock held, until ready() or failed(), at most a couple
// of seconds (a local server answers in milliseconds): false unless ready.
bool pulse_wait_for(const std::function<bool()>& ready, const std::function<bool()>& failed);
// The connection is about to go (the loop's lock held): the record stream
// lets go of it first.
void pulse_mic_release();
