#include "support/voice_fixture.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "support/tone_fixture.h"

namespace {

// Attack and release of a note not joined to its neighbour.
constexpr double EDGE_S = 0.02;
// How far the level dips between two joined notes (a soft consonant).
constexpr double DIP = 0.3;
// An instrument's harmonics: odd ones falling as 1/n, to about 4 kHz at C4.
constexpr int INSTRUMENT_HARMONICS = 15;

bool joined(const VoiceNote& a, const VoiceNote& b) { return b.start - a.end < 1e-6; }

// The last note started at or before song time t (the first before it), from index i on.
size_t note_from(const VoiceSong& song, size_t i, double t) {
    while (i + 1 < song.notes.size() && song.notes[i + 1].start <= t) ++i;
    return i;
}

// Pitch (MIDI, before the singer's moves) and level envelope at song time t, note i the
// last started.
void shape_at(const VoiceSong& song, size_t i, double t, double glide, double* midi, double* level) {
    const VoiceNote& n = song.notes[i];
    *midi = n.midi;
    *level = 0;
    if (t < n.start) return;
    const VoiceNote* before = i > 0 && joined(song.notes[i - 1], n) ? &song.notes[i - 1] : nullptr;
    const VoiceNote* after = i + 1 < song.notes.size() && joined(n, song.notes[i + 1]) ? &song.notes[i + 1] : nullptr;
    const double from_start = t - n.start, to_end = n.end - t, half = glide / 2;
    if (to_end <= 0) {
        // Released after its end (a joined note after it would have started).
        *level = std::max(0.0, 1 + to_end / EDGE_S);
        return;
    }
    *level = before ? 1.0 : std::min(1.0, from_start / EDGE_S);
    // Across a join the pitch glides from one note to the next and the level dips.
    if (before && from_start < half) {
        *midi = before->midi + (n.midi - before->midi) * (0.5 + from_start / glide);
        *level = 1 - DIP * (1 - from_start / half);
    } else if (after && to_end < half) {
        *midi = n.midi + (after->midi - n.midi) * (0.5 - to_end / glide);
        *level = 1 - DIP * (1 - to_end / half);
    }
}

}  // namespace

double voice_db(double db) { return std::pow(10.0, db / 20); }

VoiceSong voice_song(double lowest_midi, double quarter_s) {
    // Twelve notes up a line and down: C C G G A A G-, F F E E D D C-, ...
    const int lines[6][7] = {{0, 0, 7, 7, 9, 9, 7}, {5, 5, 4, 4, 2, 2, 0}, {7, 7, 5, 5, 4, 4, 2},
                             {7, 7, 5, 5, 4, 4, 2}, {0, 0, 7, 7, 9, 9, 7}, {5, 5, 4, 4, 2, 2, 0}};
    VoiceSong song;
    double t = 1.0;  // a bar's lead-in
    for (int l = 0; l < 6; ++l) {
        for (int k = 0; k < 7; ++k) {
            double length = k == 6 ? 2 * quarter_s : quarter_s;
            song.notes.push_back({t, t + length, lowest_midi + lines[l][k], l});
            t += length;
        }
        t += quarter_s;  // a rest between lines
    }
    song.lines = 6;
    song.seconds = t + 0.5;
    return song;
}

std::vector<float> voice_sing(const VoiceSong& song, const VoiceSinger& singer) {
    const size_t frames = size_t(std::max(0.0, song.seconds + singer.late_s) * singer.rate);
    std::vector<double> raw(frames, 0.0), level(frames, 0.0);
    std::vector<std::vector<double>> timbre;
    for (const VoiceNote& n : song.notes) {
        double hz = tone_hz_of_midi(n.midi + singer.semitones + singer.cents / 100);
        timbre.push_back(singer.harmonics.empty() ? tone_voice(hz, singer.rate, 1).harmonics : singer.harmonics);
    }
    ToneWander drift = tone_wander(singer.seed), shimmer = tone_wander(singer.seed + 1);
    double phase = 0, sum_squares = 0, sung = 0;
    size_t note = 0;
    for (size_t i = 0; i < frames && !song.notes.empty(); ++i) {
        double t = i / singer.rate - singer.late_s;
        note = note_from(song, note, t);
        double midi = 0, env = 0;
        shape_at(song, note, t, singer.glide_s, &midi, &env);
        double cents = singer.cents + singer.vibrato_cents * std::sin(2 * M_PI * singer.vibrato_hz * t) +
                       singer.drift_cents * tone_wander_at(drift, t);
        double hz = tone_hz_of_midi(midi + singer.semitones + cents / 100);
        phase = std::fmod(phase + 2 * M_PI * hz / singer.rate, 2 * M_PI);
        if (env <= 0) continue;
        level[i] = env;
        raw[i] = env * (1 + singer.shimmer * tone_wander_at(shimmer, t)) * tone_harmonics_at(timbre[note], phase);
        if (env > 0.5) sum_squares += raw[i] * raw[i], ++sung;
    }
    const double voice_rms = sung > 0 ? std::sqrt(sum_squares / sung) : 0;
    std::mt19937 random(singer.seed + 2);
    std::normal_distribution<double> noise(0, 1);
    std::vector<float> out(frames, 0.0f);
    if (voice_rms <= 0) return out;
    for (size_t i = 0; i < frames; ++i) {
        if (level[i] <= 0) continue;
        double v = raw[i] + singer.breath * voice_rms * level[i] * noise(random);
        out[i] = float(v * singer.rms / voice_rms);
    }
    return out;
}

VoiceSinger voice_instrument(double rms) {
    VoiceSinger s;
    s.rms = rms;
    s.vibrato_cents = s.drift_cents = s.shimmer = s.breath = 0;
    s.glide_s = 0.005;
    for (int n = 1; n <= INSTRUMENT_HARMONICS; ++n) s.harmonics.push_back(n % 2 ? 1.0 / n : 0.0);
    return s;
}

void voice_mix(std::vector<float>* x, const std::vector<float>& y, double gain, double delay_s, double rate) {
    const long delay = std::lround(delay_s * rate);
    for (long i = 0; i < long(x->size()); ++i) {
        long j = i - delay;
        if (j >= 0 && j < long(y.size())) (*x)[size_t(i)] += float(gain * y[size_t(j)]);
    }
}

void voice_add_noise(std::vector<float>* x, double rms, uint32_t seed) {
    std::vector<float> n = tone_white_noise(x->size(), rms, seed);
    for (size_t i = 0; i < x->size(); ++i) (*x)[i] += n[i];
}
