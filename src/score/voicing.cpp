#include "score/voicing.h"

#include <algorithm>
#include <cmath>

namespace {

// 0 at or under from, 1 at or over to, evenly between.
float ramp(float x, float from, float to) { return std::clamp((x - from) / (to - from), 0.0f, 1.0f); }

float db_of_power(double power) { return power > 0 ? float(10 * std::log10(power)) : -HUGE_VALF; }

}  // namespace

float voicing_of(float clarity, float rms, float floor_rms) {
    if (!(clarity > 0) || !(rms > 0)) return 0.0f;
    const double c = std::min(clarity, 0.99999f);
    float periodic = ramp(db_of_power(c / (1 - c)), VOICING_NONE_DB, VOICING_FULL_DB);
    const double floor = std::max(floor_rms, PITCH_MIN_RMS);
    float loud = ramp(db_of_power(c * rms * rms) - db_of_power(floor * floor), 0.0f, VOICING_LOUD_DB);
    return periodic * loud;
}

VoiceSample score_voice_sample(double t, const PitchEstimate& e, float floor_rms) {
    float voicing = floor_rms > 0 ? voicing_of(e.clarity, e.rms, floor_rms) : e.voicing;
    return VoiceSample{t, e.voiced, e.candidate_midi, e.candidate_midi > 0 ? voicing : 0.0f};
}
