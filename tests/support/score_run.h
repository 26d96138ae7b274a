// A recording of the microphone scored as a song plays: through the real
// detector, 40 ms at a time, each window a voice sample at its middle, into
// the rules. Also builds against rules that predate the graded ones (a
// window then counts as voiced or not, at its clear pitch), so a bench can
// show both.
#pragma once
#include <vector>

#include "score/score_rules.h"
#include "support/voice_fixture.h"

// Whether the rules built against grade each window (and so take a floor).
bool score_run_grades();
std::vector<RefNote> score_run_notes(const VoiceSong& song);
// mic at 48 kHz from the song's start. floor_rms: the level under which a
// periodic sound is not the singer's (0: the detector's own).
ScoreResult score_run(const std::vector<float>& mic, const VoiceSong& song, const ScoreLevel& level,
                      float floor_rms = 0.0f);
