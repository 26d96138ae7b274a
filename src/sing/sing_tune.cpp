// The tune channel's notes for the score, and their check against the feed.
#include "sing/sing_tune.h"

#include <algorithm>
#include <cmath>

#include "player/mod_notes.h"
#include "player/mod_player.h"
#include "player/mod_scan.h"
#include "score/pitch_detect.h"
#include "score/sample_pitch.h"

namespace {

// A period of p (libxmp's, x 4096) plays its sample at this many frames a
// second: the Amiga's PAL clock over twice the period.
constexpr double AMIGA_HALF_CLOCK = 7093789.2 / 2.0;
// Any rate would do for a sample's own pitch, which scales with the rate it
// is played at; this is Protracker's C-2.
constexpr double SAMPLE_REFERENCE_RATE = 8287.0;
// A line's first note may start a little before its stamp: a stamp taken by
// hand is late, and one taken from the notes falls on the tick after.
constexpr double LINE_EARLY_S = 0.2;
// A fed note is the scanned one when it starts within this of it.
constexpr double FEED_MATCH_S = 0.02;
constexpr int FEED_TAKE = 256;

double note_rate(uint32_t period) {
    return period == 0 ? 0.0 : AMIGA_HALF_CLOCK * 4096.0 / period;
}

int line_of(const std::vector<SingLine>& lines, double start) {
    int found = -1;
    for (size_t i = 0; i < lines.size() && lines[i].start <= start + LINE_EARLY_S; ++i) found = static_cast<int>(i);
    if (found < 0 || !lines[static_cast<size_t>(found)].sung) return -1;
    return found;
}

// Each sample's pitch, once, for the samples the channel plays.
std::vector<SamplePitch> sample_pitches(const ModScan& scan) {
    std::vector<SamplePitch> pitches(scan.samples.size());
    std::vector<bool> done(scan.samples.size(), false);
    for (const ModScanNote& n : scan.notes) {
        if (n.sample >= scan.samples.size() || done[n.sample]) continue;
        done[n.sample] = true;
        const ModSampleData& s = scan.samples[n.sample];
        if (s.frames.empty()) continue;
        pitches[n.sample] = sample_pitch_estimate(s.frames.data(), static_cast<int>(s.frames.size()), s.loop_start,
                                                  s.loop_end, SAMPLE_REFERENCE_RATE);
    }
    return pitches;
}

void add_note(SingTune* tune, const ModScanNote& n, const std::vector<SamplePitch>& pitches,
              const std::vector<SingLine>& lines) {
    SingScanNote s;
    s.start_frame = n.start_frame;
    s.start = static_cast<double>(n.start_frame) / tune->rate;
    s.end = static_cast<double>(n.end_frame) / tune->rate;
    s.file_note = n.note;
    double rate = note_rate(n.period);
    if (n.sample < pitches.size() && pitches[n.sample].pitched && rate > 0 && s.end > s.start) {
        float hz = static_cast<float>(pitches[n.sample].hz * rate / SAMPLE_REFERENCE_RATE);
        // The start key moves it as the player moves it.
        float midi = pitch_midi_of(hz) + (mod_moved_note(n.note, tune->start_key) - n.note);
        s.scored = static_cast<int>(tune->notes.size());
        tune->notes.push_back(RefNote{s.start, s.end, midi, line_of(lines, s.start)});
        tune->scan_of.push_back(static_cast<int>(tune->scanned.size()));
    }
    tune->scanned.push_back(s);
}

// The scanned note a fed one is, or -1.
int scanned_at(const SingTune& tune, int64_t frame) {
    const int64_t slack = static_cast<int64_t>(FEED_MATCH_S * tune.rate);
    auto it = std::lower_bound(tune.scanned.begin(), tune.scanned.end(), frame - slack,
                               [](const SingScanNote& n, int64_t f) { return n.start_frame < f; });
    if (it == tune.scanned.end() || it->start_frame > frame + slack) return -1;
    return static_cast<int>(it - tune.scanned.begin());
}

}  // namespace

int sing_tune_channel(const uint16_t channel_volume[4]) {
    int muted = -1, count = 0;
    for (int i = 0; i < 4; ++i)
        if (channel_volume[i] == 0) {
            muted = i;
            ++count;
        }
    // "Track n" is the mixer's index n - 1 and the module's channel 4 - n.
    return count == 1 ? 3 - muted : 3;
}

bool sing_tune_build(int channel, int key, const std::vector<SingLine>& lines, double until_s,
                     SingTune* tune) {
    *tune = SingTune{};
    tune->channel = channel;
    tune->start_key = key;
    ModScan scan;
    if (!mod_scan_playing(channel, until_s, &scan)) return false;
    tune->rate = scan.rate;
    std::vector<SamplePitch> pitches = sample_pitches(scan);
    for (const ModScanNote& n : scan.notes) add_note(tune, n, pitches, lines);
    if (!tune->notes.empty()) {
        auto [low, high] = std::minmax_element(tune->notes.begin(), tune->notes.end(),
                                               [](const RefNote& a, const RefNote& b) { return a.midi < b.midi; });
        tune->low_midi = low->midi;
        tune->high_midi = high->midi;
    }
    return true;
}

void sing_tune_take_feed(SingTune* tune) {
    ModNoteOn fed[FEED_TAKE];
    for (;;) {
        int n = mod_feed_take(fed, FEED_TAKE);
        for (int i = 0; i < n; ++i) {
            if (fed[i].channel != tune->channel) continue;
            int at = scanned_at(*tune, fed[i].song_frame);
            if (at < 0) {
                ++tune->fed_unmatched;
                continue;
            }
            SingScanNote& s = tune->scanned[static_cast<size_t>(at)];
            // A take-back plays some notes again: the last word counts.
            if (!s.fed) ++tune->fed_matched;
            s.fed = true;
            s.fed_note = fed[i].note;
        }
        if (n < FEED_TAKE) return;
    }
}

int sing_tune_note_at(const SingTune& tune, double t) {
    auto it = std::upper_bound(tune.notes.begin(), tune.notes.end(), t,
                               [](double v, const RefNote& n) { return v < n.start; });
    if (it == tune.notes.begin()) return -1;
    --it;
    return t < it->end ? static_cast<int>(it - tune.notes.begin()) : -1;
}

int sing_tune_shift(const SingTune& tune, int scored, int key_now) {
    if (scored < 0 || scored >= static_cast<int>(tune.scan_of.size())) return 0;
    const SingScanNote& s = tune.scanned[static_cast<size_t>(tune.scan_of[static_cast<size_t>(scored)])];
    int played = s.fed ? s.fed_note : mod_moved_note(s.file_note, key_now);
    return played - mod_moved_note(s.file_note, tune.start_key);
}
