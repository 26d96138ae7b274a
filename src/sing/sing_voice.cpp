// From microphone samples to voice samples in song time.
#include "sing/sing_voice.h"

#include <algorithm>

#include "platform/mic.h"
#include "score/voicing.h"

namespace {

// Estimates written by one call of the detector, at most.
constexpr int ESTIMATES_PER_FEED = 64;

// Sound thread: the fragment into the ring, and when it was captured.
void on_fragment(void* user, const float* samples, int frames, int64_t capture_ns) {
    auto* voice = static_cast<SingVoice*>(user);
    std::lock_guard<std::mutex> guard(voice->lock);
    voice->anchor_index = voice->written;
    voice->anchor_ns = capture_ns;
    const size_t size = voice->ring.size();
    for (int i = 0; i < frames; ++i)
        voice->ring[static_cast<size_t>((voice->written + i) % static_cast<int64_t>(size))] = samples[i];
    voice->written += frames;
}

}  // namespace

bool sing_voice_open(SingVoice* voice) {
    sing_voice_close(voice);
    {
        std::lock_guard<std::mutex> guard(voice->lock);
        voice->ring.assign(SING_RING_FRAMES, 0.0f);
        voice->written = 0;
        voice->anchor_index = -1;
        voice->anchor_ns = 0;
    }
    voice->taken = 0;
    voice->skipped = 0;
    PitchConfig config;
    config.rate = SING_MIC_RATE;
    if (!pitch_open(&voice->detector, config)) return false;
    voice->detector_open = true;
    if (mic_open(SING_MIC_RATE, &on_fragment, voice)) return true;
    sing_voice_close(voice);
    return false;
}

void sing_voice_close(SingVoice* voice) {
    mic_close();
    if (voice->detector_open) pitch_close(&voice->detector);
    voice->detector_open = false;
}

bool sing_voice_take_samples(SingVoice* voice, std::vector<float>* out, int64_t* anchor_index,
                             int64_t* anchor_ns) {
    std::lock_guard<std::mutex> guard(voice->lock);
    if (voice->anchor_index < 0 || voice->ring.empty()) return false;
    const int64_t size = static_cast<int64_t>(voice->ring.size());
    // Whatever the ring no longer holds is lost, unheard.
    if (voice->written - voice->taken > size) {
        voice->skipped += voice->written - size - voice->taken;
        voice->taken = voice->written - size;
    }
    for (int64_t i = voice->taken; i < voice->written; ++i) out->push_back(voice->ring[static_cast<size_t>(i % size)]);
    voice->taken = voice->written;
    *anchor_index = voice->anchor_index;
    *anchor_ns = voice->anchor_ns;
    return true;
}

void sing_voice_take(SingVoice* voice, const SingClockReading& reading, int64_t round_trip_ns,
                     SingWanted wanted, const void* user, std::vector<VoiceSample>* out) {
    if (!voice->detector_open) return;
    std::vector<float> fresh;
    int64_t anchor_index = 0, anchor_ns = 0;
    if (!sing_voice_take_samples(voice, &fresh, &anchor_index, &anchor_ns)) return;
    const PitchConfig& config = voice->detector.config;
    PitchEstimate estimates[ESTIMATES_PER_FEED];
    int64_t ends[ESTIMATES_PER_FEED];
    const int chunk = ESTIMATES_PER_FEED * config.hop;
    // The song's time of a sample taken now, counted from the first fresh one.
    const int64_t first = voice->detector.fed + voice->skipped;
    auto song_time = [&](int64_t index) {
        return sing_song_time_at(reading, sing_capture_ns(anchor_index, anchor_ns, index, config.rate), round_trip_ns);
    };
    for (size_t at = 0; at < fresh.size(); at += static_cast<size_t>(chunk)) {
        int count = static_cast<int>(std::min<size_t>(static_cast<size_t>(chunk), fresh.size() - at));
        // A window reaches back a window's length before the chunk.
        int64_t from = first + static_cast<int64_t>(at) - config.window;
        bool analyse = wanted(user, song_time(from), song_time(from + config.window + count));
        int n = pitch_feed(&voice->detector, fresh.data() + at, count, estimates, ends,
                           analyse ? ESTIMATES_PER_FEED : 0);
        for (int k = 0; k < n; ++k) {
            // The window's middle stands for it; the detector counts only
            // what it was fed, the microphone also what the ring lost.
            int64_t middle = ends[k] - config.window / 2 + voice->skipped;
            out->push_back(score_voice_sample(song_time(middle), estimates[k]));
        }
    }
}
