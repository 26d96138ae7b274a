// The calibration: its click train as a sound source of its own (which
// feeds the timer from the sound heard, as the player does while it plays),
// the microphone through the voice's own ring, and the arithmetic.
#include "sing/sing_calibrate.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>

#include "sing/sing_files.h"
#include "sing/sing_report.h"
#include "sing/sing_voice.h"
#include "platform/audio.h"
#include "platform/idle.h"
#include "platform/mic.h"
#include "platform/pit.h"

namespace {

constexpr double CLICK_HZ = 3000.0;
constexpr float CLICK_LEVEL = 0.5f;
// The room's level is taken over this much of the recording's start, and a
// click is a rise this far above it (and above a floor, for a silent room).
constexpr int ROOM_FRAMES = CAL_LEAD_FRAMES * 8 / 10;
constexpr float ONSET_OVER_ROOM = 8.0f;
constexpr float ONSET_FLOOR = 0.01f;
// Before an onset the recording is quiet this long (the click's own ring
// and echoes are not clicks of their own): less than the shortest gap.
constexpr int QUIET_FRAMES = CAL_RATE / 5;
// Longer than the train lasts, in case the output never plays.
constexpr int64_t SPARE_NS = 3'000'000'000LL;

struct ClickSource {
    std::atomic<int64_t> frame{0};
    PitHandler vector = nullptr;
    std::mutex feed_lock;
    uint64_t ticks_fed = 0;  // under feed_lock
};

// Ticks for the sound heard, as the player feeds them while it plays: the
// timer waits on them while the stream is open.
void feed_ticks(ClickSource* source) {
    std::unique_lock<std::mutex> lock(source->feed_lock, std::try_to_lock);
    if (!lock.owns_lock()) return;
    uint64_t heard = static_cast<uint64_t>(std::max<int64_t>(audio_heard_frames(), 0));
    uint64_t due = heard * PIT_CLOCK / (PIT_DIVISOR * CAL_RATE);
    while (source->ticks_fed < due) {
        ++source->ticks_fed;
        pit_chain(source->vector);
    }
}

void render_clicks(void* user, int16_t* out, int frames) {
    auto* source = static_cast<ClickSource*>(user);
    int64_t first = source->frame.load();
    for (int i = 0; i < frames; ++i)
        out[i] = static_cast<int16_t>(std::lround(sing_click_sample(first + i) * 32767.0f));
    source->frame.store(first + frames);
    feed_ticks(source);
}

void clock_clicks(void* user) {
    feed_ticks(static_cast<ClickSource*>(user));
}

struct Reading {
    int64_t now_ns;
    int64_t heard;
};

// When the output's position passed each click, from the first reading at
// or after it; -1 for a click never heard.
std::vector<int64_t> clicks_heard_ns(const std::vector<Reading>& readings) {
    std::vector<int64_t> heard;
    for (int k = 0; k < CAL_CLICKS; ++k) {
        int64_t frame = sing_click_frame(k);
        auto it = std::find_if(readings.begin(), readings.end(), [&](const Reading& r) { return r.heard >= frame; });
        heard.push_back(it == readings.end() ? -1 : it->now_ns - (it->heard - frame) * 1'000'000'000LL / CAL_RATE);
    }
    return heard;
}

std::string milliseconds(int64_t ns) {
    return std::to_string(std::lround(static_cast<double>(ns) / 1e6)) + " ms";
}

std::vector<std::string> outcome_lines(bool measured, int64_t round_trip_ns, int clicks_heard) {
    std::string heard = std::to_string(clicks_heard) + " of " + std::to_string(CAL_CLICKS) + " clicks heard";
    if (!measured) {
        int kept = 0;
        std::string stays = sing_read_round_trip(SING_LATENCY_FILE, &kept)
                                ? "the round trip stays " + std::to_string(kept) + " ms"
                                : "no round trip is kept";
        return {"Calibration: only " + heard + "; " + stays + ".",
                "Turn the sound up or bring the microphone nearer, and press C again."};
    }
    int ms = static_cast<int>(std::clamp<long>(std::lround(static_cast<double>(round_trip_ns) / 1e6), 0,
                                                SING_ROUND_TRIP_MAX_MS));
    std::string error;
    if (!sing_write_round_trip(SING_LATENCY_FILE, ms, &error))
        return {"Calibration: round trip " + milliseconds(round_trip_ns) + " (" + heard + "),",
                std::string("but ") + SING_LATENCY_FILE + " cannot be written (" + error + ")."};
    return {"Calibration: round trip " + std::to_string(ms) + " ms (" + heard + "), kept in " +
                SING_LATENCY_FILE + ".",
            "Scores take it off the moment each note is heard."};
}

}  // namespace

int64_t sing_click_frame(int k) {
    int64_t frame = CAL_LEAD_FRAMES;
    for (int i = 0; i < k && i < CAL_CLICKS - 1; ++i) frame += static_cast<int64_t>(CAL_GAPS_MS[i]) * CAL_RATE / 1000;
    return frame;
}

float sing_click_sample(int64_t frame) {
    for (int k = 0; k < CAL_CLICKS; ++k) {
        int64_t into = frame - sing_click_frame(k);
        if (into >= 0 && into < CAL_CLICK_FRAMES)
            return CLICK_LEVEL * static_cast<float>(std::sin(2.0 * M_PI * CLICK_HZ * static_cast<double>(into) / CAL_RATE));
    }
    return 0.0f;
}

std::vector<int64_t> sing_click_onsets(const std::vector<float>& samples, int rate) {
    std::vector<int64_t> onsets;
    int room_frames = std::min<int>(static_cast<int>(samples.size()), ROOM_FRAMES * rate / CAL_RATE);
    double sum = 0;
    for (int i = 0; i < room_frames; ++i) sum += static_cast<double>(samples[static_cast<size_t>(i)]) * samples[static_cast<size_t>(i)];
    float room = room_frames > 0 ? static_cast<float>(std::sqrt(sum / room_frames)) : 0.0f;
    float threshold = std::max(ONSET_FLOOR, ONSET_OVER_ROOM * room);
    int64_t quiet = static_cast<int64_t>(QUIET_FRAMES) * rate / CAL_RATE;
    int64_t last_loud = -quiet - 1;
    for (size_t i = static_cast<size_t>(room_frames); i < samples.size(); ++i) {
        if (std::fabs(samples[i]) < threshold) continue;
        int64_t at = static_cast<int64_t>(i);
        if (at - last_loud > quiet) onsets.push_back(at);
        last_loud = at;
    }
    return onsets;
}

bool sing_round_trip_of(const std::vector<int64_t>& heard_ns, const std::vector<int64_t>& captured_ns,
                        int64_t* round_trip_ns, int* clicks_heard) {
    // The onset heard nearest a moment, within the agreement; -1 for none.
    auto near = [&](int64_t at) -> int64_t {
        int64_t best = -1;
        for (int64_t c : captured_ns)
            if (std::llabs(c - at) <= CAL_AGREE_NS && (best < 0 || std::llabs(c - at) < std::llabs(best - at))) best = c;
        return best;
    };
    auto trips_at = [&](int64_t delay) {
        std::vector<int64_t> trips;
        for (int64_t heard : heard_ns) {
            if (heard < 0) continue;
            int64_t c = near(heard + delay);
            if (c >= 0) trips.push_back(c - heard);
        }
        return trips;
    };
    // Every delay an onset offers, the one most clicks agree on.
    std::vector<int64_t> best;
    for (int64_t heard : heard_ns) {
        if (heard < 0) continue;
        for (int64_t c : captured_ns) {
            int64_t delay = c - heard;
            if (delay < -CAL_AGREE_NS || delay > CAL_LONGEST_NS) continue;
            std::vector<int64_t> trips = trips_at(delay);
            if (trips.size() > best.size()) best = trips;
        }
    }
    *clicks_heard = static_cast<int>(best.size());
    if (static_cast<int>(best.size()) < CAL_CLICKS_NEEDED) return false;
    std::sort(best.begin(), best.end());
    *round_trip_ns = best[best.size() / 2];
    return true;
}

void sing_calibrate() {
    static ClickSource source;
    static SingVoice voice;
    source.frame.store(0);
    source.vector = pit_get_vector();
    {
        std::lock_guard<std::mutex> lock(source.feed_lock);
        source.ticks_fed = 0;
    }
    sing_show_lines({"Calibration: six clicks on the speaker, and the microphone listens for them..."});
    platform_poll();
    if (audio_open(CAL_RATE, 1, AudioSource{&render_clicks, &clock_clicks, nullptr, &source}) != 0) {
        sing_show_lines({"Calibration: the sound output cannot be opened."});
        return;
    }
    if (!sing_voice_open(&voice)) {
        std::string why = mic_error();
        audio_close();
        sing_show_lines({"Calibration: no microphone (" + why + ")."});
        return;
    }
    const int64_t end_frame = sing_click_frame(CAL_CLICKS - 1) + CAL_TAIL_FRAMES;
    const int64_t deadline = mic_clock_ns() + end_frame * 1'000'000'000LL / CAL_RATE + SPARE_NS;
    std::vector<Reading> readings;
    std::vector<float> samples;
    int64_t anchor_index = -1, anchor_ns = 0;
    bool lost = false;
    for (;;) {
        platform_idle_ticks(1);
        readings.push_back(Reading{mic_clock_ns(), audio_heard_frames()});
        sing_voice_take_samples(&voice, &samples, &anchor_index, &anchor_ns);
        lost = !mic_is_open();
        if (lost || readings.back().heard >= end_frame || readings.back().now_ns > deadline ||
            platform_quit_requested())
            break;
    }
    bool whole = voice.skipped == 0 && anchor_index >= 0;
    std::string why = mic_error();
    sing_voice_close(&voice);
    audio_close();
    if (lost) {
        sing_show_lines({"Calibration: the microphone went away (" + why + ")."});
        return;
    }
    std::vector<int64_t> captured;
    if (whole)
        for (int64_t at : sing_click_onsets(samples, CAL_RATE))
            captured.push_back(sing_capture_ns(anchor_index, anchor_ns, at, CAL_RATE));
    int64_t round_trip = 0;
    int heard = 0;
    bool measured = sing_round_trip_of(clicks_heard_ns(readings), captured, &round_trip, &heard);
    sing_show_lines(outcome_lines(measured, round_trip, heard));
}
