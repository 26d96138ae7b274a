// The speakers taken out of the microphone: what the program played (the
// music and the monitored voice), placed on one timeline by when each was
// heard, is the echo's reference; the microphone's capture, placed by when
// it was captured less the calibrated round trip, is cleaned of it. The
// canceller is libspeexdsp's (a linear adaptive filter in the frequency
// domain, BSD): it leaves the voice as it is even while the music plays,
// which karaoke does all the time. A C-style interface over mono floats:
// the caller's streams may come at any size. Pure code: no sound I/O.
//
// Positions are frames at the canceller's rate on one clock: the far end's
// "heard at" and the near end's "captured at" must be on it (the sound
// server's heard clock and the record stream's capture times, both turned
// into frames at this rate).
#pragma once
#include <cstdint>

struct VoiceCanceller;

// A canceller at rate whose filter covers tail_ms of the room beyond the
// round trip; nullptr when the library cannot make one.
VoiceCanceller* voice_canceller_new(int rate, int tail_ms);
void voice_canceller_free(VoiceCanceller* c);
// The round trip from heard to captured (the calibration's), in frames.
void voice_canceller_set_round_trip(VoiceCanceller* c, int64_t frames);
// What the speakers play from heard_at on: added to what is there already
// (the music and the voice share the speakers). Up to about two seconds
// ahead of the capture; what is already past is ignored.
void voice_canceller_play(VoiceCanceller* c, const float* far, int frames, int64_t heard_at);
// The capture from captured_at on, cleaned into out (as many frames, later
// by voice_canceller_delay()). A capture time that jumps by more than a
// couple of milliseconds from where the last block ended starts the
// timeline again from there; small wobbles in it are taken as none.
void voice_canceller_capture(VoiceCanceller* c, const float* near, int frames, int64_t captured_at, float* out);
// What the canceller delays the capture by, in frames.
int voice_canceller_delay(const VoiceCanceller* c);
