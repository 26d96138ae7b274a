// How sure a window is the singer's voice, graded 0..1 rather than a bar:
// from how periodic it is, read as the ratio of the periodic part to the
// rest, and from how loud that periodic part is above a floor; and the
// voice sample a window makes for the rules. Pure code over the detector's
// measures.
#pragma once
#include "score/pitch_detect.h"
#include "score/score_rules.h"

// The normalised difference's peak c of a periodic sound under noise is
// about S / (S + N) in the band analysed, so c / (1 - c) is the ratio of
// the voice to the noise. At 24 kHz white noise alone peaks at 0.08..0.17
// (-11..-7 dB), a vowel with white noise 6 dB under it over the whole band
// at 0.87..0.93 (+8..+11 dB), noise as loud at 0.63..0.79 (+2..+6 dB):
// nothing up to VOICING_NONE_DB, all from VOICING_FULL_DB, evenly in dB
// between, so a decibel more noise costs the same share everywhere.
constexpr float VOICING_NONE_DB = -8.0f;
constexpr float VOICING_FULL_DB = 8.0f;
// The periodic part's level (clarity x power) counts fully from this far
// over the floor (none at the floor, evenly in dB between): a faint
// periodic sound (what is left of the speakers' tune after an echo
// canceller, a radio in the next room) earns little even when it is
// perfectly in tune. The floor is the detector's quiet level (-46 dB of
// full scale) unless a floor is given, so a voice counts fully from
// -40 dB; 10 dB would cost a singer at -40 dB 45% of the points and keep
// no more of the demo songs' tune 26 dB down (36 against 61 points).
constexpr float VOICING_LOUD_DB = 6.0f;

// 0..1 for a window's clarity and level (rms, full scale 1.0). floor_rms is
// the level under which a periodic sound is not taken for the singer; the
// detector's own quiet level (PITCH_MIN_RMS) when lower or not given.
float voicing_of(float clarity, float rms, float floor_rms = 0.0f);

// The sample the rules take from a window whose middle is heard at song
// time t: its pitch whatever the clarity, and its voicing, judged against
// floor_rms when one is given (else the detector's own).
VoiceSample score_voice_sample(double t, const PitchEstimate& e, float floor_rms = 0.0f);
