// What the sound outputs of the real machine share: the one render step
// every output takes its samples from, and the three outputs: a PulseAudio
// (or PipeWire) server's stream, SDL's audio device, and a silent sink that
// keeps real-time pace when neither can be had or the server goes away.
// Nothing here names an SDL or libpulse type.
#pragma once
#include <cstdint>
#include <mutex>

// The stream as opened; constant while it is open.
struct AudioFormat {
    int rate = 0;
    int channels = 0;
};
const AudioFormat& audio_format();

// Fills frames frames from the player's render callback (silence first, so
// a short render is quiet). Counts them as rendered before the callback
// runs, so a clock read inside it sees this piece as not yet heard.
void audio_fill(int16_t* out, int frames);
// Frames handed out by audio_fill since the stream opened.
int64_t audio_rendered_frames();
// What the PulseAudio stream and the silent sink render under; the main
// line takes it through audio_lock.
std::mutex& audio_render_mutex();
// Asks the player to go back to a frame at or after from (render mutex
// held); the rendered count becomes that frame. -1 when it cannot.
int64_t audio_rewind_source(int64_t from);

// PulseAudio stream. Open fails (false, nothing left behind) when no server
// answers; SDL's device is tried next.
bool pulse_open(const AudioFormat& format);
void pulse_close();
bool pulse_is_open();
// Frames the server has played out so far, or -1 before it has said.
int64_t pulse_heard_frames();
// Replaces what the server holds but has not played with what the player
// renders now; one it cannot serve yet is tried again by the retry.
void pulse_take_back();
void pulse_retry_take_back();

// Silent sink: takes a buffer of samples at real-time pace.
void sink_start();
void sink_stop();
bool sink_is_running();
// Frames of the buffer last taken that real time has not yet used up.
int sink_queued_frames();
