/*
 * Makes small modules with known tones and measures pulled audio, so a test can tell which
 * channels are heard and how loudly. A tone's frequency follows from its period and the 32-sample
 * sine cycle. Interleaved audio is folded by audio_mono before tone_amplitude or audio_rms
 * measures it.
 */
#include "support/mod_fixtures.h"

#include <cmath>

#include "platform/headless/headless.h"

namespace {

constexpr double PAL_CLOCK = 7093789.2;
constexpr int SINE_LENGTH = 32;

ModSample sine_sample() {
    ModSample s;
    s.name = "sine";
    s.data.resize(SINE_LENGTH);
    for (int i = 0; i < SINE_LENGTH; ++i)
        s.data[i] = static_cast<int8_t>(std::lround(100.0 * std::sin(2.0 * M_PI * i / SINE_LENGTH)));
    s.volume = 64;
    s.loop_start = 0;
    s.loop_length = SINE_LENGTH;
    return s;
}

}  // namespace

ModSample fixture_square_sample() {
    ModSample square;
    square.name = "square";
    for (int i = 0; i < 32; ++i) square.data.push_back(i < 16 ? 100 : -100);
    square.loop_start = 0;
    square.loop_length = 32;
    return square;
}

// The clock over twice the period is the sample rate: period 856 gives about 4144 samples a
// second, and with 32 to a cycle about 129.5 Hz.
double fixture_tone_hz(uint16_t period) { return PAL_CLOCK / (2.0 * period) / SINE_LENGTH; }

ModSong fixture_four_tones(int orders, unsigned channel_mask) {
    ModSong song;
    song.title = "four tones";
    song.samples.push_back(sine_sample());
    for (int o = 0; o < orders; ++o) {
        ModPattern p{};
        // Later patterns stay empty, so the looped sines ring on through them. The speed effect is
        // set after the notes because storing a note replaces the whole cell.
        if (o == 0) {
            for (int c = 0; c < 4; ++c)
                if (channel_mask & (1u << c)) p.rows[0][c] = ModNote{1, FIXTURE_PERIODS[c], 0, 0};
            // Speed 1 on a channel left free of notes' effects below.
            p.rows[0][0].effect = 0xF;
            p.rows[0][0].param = 0x01;
        }
        song.patterns.push_back(p);
        song.orders.push_back(static_cast<uint8_t>(o));
    }
    return song;
}

// A tick lasts 2.5 / bpm seconds: 44100 at 125 gives 882 frames. A fraction is cut off.
int fixture_frames_per_tick(int rate, int bpm) { return static_cast<int>(rate * 2.5 / bpm); }

std::vector<double> audio_mono(const std::vector<int16_t>& samples, int channels) {
    std::vector<double> mono(samples.size() / channels);
    for (size_t i = 0; i < mono.size(); ++i) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) sum += samples[i * channels + c];
        mono[i] = sum / channels;
    }
    return mono;
}

double tone_amplitude(const std::vector<double>& mono, int rate, double hz) {
    double w = 2.0 * M_PI * hz / rate;
    double coeff = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    // A Hann window keeps the other tones from leaking into this one.
    const double n = static_cast<double>(mono.size());
    // The recurrence resonates at hz; s1 and s2 carry its last two outputs, which are all the
    // power formula needs.
    for (size_t i = 0; i < mono.size(); ++i) {
        double x = mono[i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * i / n));
        double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // A steady tone of amplitude A leaves a magnitude of about A * n / 4 here, hence the factor 4
    // / n below. Rounding can push a tiny power below zero, so it is clamped before the root.
    double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    // The window halves the amplitude of a steady tone.
    return 4.0 * std::sqrt(std::max(power, 0.0)) / n;
}

double audio_rms(const std::vector<double>& mono) {
    double sum = 0;
    for (double x : mono) sum += x * x;
    return mono.empty() ? 0 : std::sqrt(sum / mono.size());
}

bool audio_silent(const std::vector<int16_t>& samples) {
    for (int16_t s : samples)
        if (s != 0) return false;
    return true;
}

std::vector<int16_t> pull_frames(int frames, int piece) {
    std::vector<int16_t> all;
    while (frames > 0) {
        // The last piece is what remains: 1200 frames by 512 come as 512, 512 and 176.
        int n = frames < piece ? frames : piece;
        std::vector<int16_t> piece_audio = headless_pull_audio(n);
        all.insert(all.end(), piece_audio.begin(), piece_audio.end());
        frames -= n;
    }
    return all;
}
