// The singer's voice: the microphone's samples, handed over by the record
// callback on the sound thread, and their pitch, found on the main line and
// placed in the song's own time. The callback and the main line share only
// the ring of samples and the capture time of the latest fragment, under
// one lock held for a copy.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "sing/sing_timing.h"
#include "score/pitch_detect.h"
#include "score/score_rules.h"

// The rate the microphone is recorded at: the detector's own.
constexpr int SING_MIC_RATE = 48000;
// Two seconds of samples: the main line takes them every tick.
constexpr int SING_RING_FRAMES = 2 * SING_MIC_RATE;

struct SingVoice {
    // Shared with the record callback, under lock.
    std::mutex lock;
    std::vector<float> ring;
    int64_t written = 0;        // samples captured since the open
    int64_t anchor_index = -1;  // a sample whose capture time is known ...
    int64_t anchor_ns = 0;      // ... and that time
    // The main line's own.
    PitchDetector detector;
    bool detector_open = false;
    int64_t taken = 0;    // samples taken out of the ring
    int64_t skipped = 0;  // of them, lost to a full ring (never analysed)
};

// Opens the microphone and the detector; false when either cannot be had
// (the microphone's reason in mic_error()).
bool sing_voice_open(SingVoice* voice);
void sing_voice_close(SingVoice* voice);
// The samples captured since the last take, appended to out, with one whose
// capture time is known (index counted from the open); false before the
// first fragment.
bool sing_voice_take_samples(SingVoice* voice, std::vector<float>* out, int64_t* anchor_index,
                             int64_t* anchor_ns);
// Whether anything sung between two song times would count (or show): a
// stretch where it would not (an introduction, a long rest) is heard but
// not analysed.
using SingWanted = bool (*)(const void* user, double from_s, double to_s);
// The pitch of what was captured since the last take, one voice sample per
// hop, placed by the reading: appended to out in the order sung.
void sing_voice_take(SingVoice* voice, const SingClockReading& reading, int64_t round_trip_ns,
                     SingWanted wanted, const void* user, std::vector<VoiceSample>* out);
