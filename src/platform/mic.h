// The microphone: the sound server's default source (people choose their
// microphone in their desktop's sound settings), recorded as mono samples in
// -1..1 while the sound output is open on that server: it rides on the
// output's own connection, so it goes where the output goes and no further.
// Closing the output closes it too.
//
// Fragments of about 40 ms (or as the source delivers them) arrive on the
// sound thread, each with the moment its first sample was captured, as the
// stream's latency reports give it, on the clock mic_clock_ns() reads.
#pragma once
#include <cstdint>

using MicFragment = void (*)(void* user, const float* samples, int frames, int64_t capture_ns);

// Opens the default source at the rate; false when it cannot (no output on a
// sound server, no source, the server refused), with the reason in
// mic_error().
bool mic_open(int rate, MicFragment fragment, void* user);
// No more fragments after it returns.
void mic_close();
// True while fragments come: false before an open, after a close, and once
// the server went away (the stream is lost then, as the output's is).
bool mic_is_open();
// Why the last open failed or the stream was lost; empty when neither.
const char* mic_error();

// Nanoseconds on the clock capture times are given on (monotonic). The
// player's heard position is read against it too.
int64_t mic_clock_ns();
