// Sampling the SoundFont's instruments with libfluidsynth: one synthesizer at
// the module's C-3 rate, dry (no reverb or chorus, which a sample would
// freeze), rendering one sound at a time and making it a looped or ringing
// 8-bit sample.
#include "kar_synth.h"

#include <fluidsynth.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

struct KarSynth {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    // By sound: the energy up to the end of each window of its rendering.
    std::map<std::tuple<bool, int, std::vector<int>, std::vector<int>>, std::vector<double>>
        energy;
    std::vector<bool> selected = std::vector<bool>(128);  // by program: its channel has it
};

namespace {

constexpr int BLOCK = 256;  // a whole number of libfluidsynth's 64-frame blocks
// Programs play on the synthesizer's channels from here on, one each; the
// MIDI channels below keep the drum channel.
constexpr int PROGRAM_CHANNELS = MIDI_CHANNELS;
constexpr int WINDOW = 334;  // 20 ms of the envelope
// Sustained sounds: rendered this long, looped inside the last part.
constexpr double SUSTAIN_SECONDS = 0.8;
constexpr double LOOP_MIN_SECONDS = 0.1, LOOP_MAX_SECONDS = 0.3;
constexpr int LOOP_MATCH = 16;  // samples compared each side of the seam
constexpr int CROSSFADE = 800;  // samples blended before the seam
// Ringing sounds stop where they fall below what 8 bits keep, or here.
constexpr double RING_SECONDS = 1.5;
// How long a sound is rendered to measure its energy.
constexpr double ENERGY_SECONDS = 1.5;
constexpr int FADE_OUT = 84;  // 5 ms where a ringing sound is cut short

// Whole blocks only, so the synthesizer never holds part of a block it
// mixed before the next sound was struck: that rest would open the next
// sound's sample with the end of the last one (and could set its peak).
void render(fluid_synth_t* synth, std::vector<float>& out, size_t frames) {
    float left[BLOCK], right[BLOCK];
    while (out.size() < frames) {
        fluid_synth_write_float(synth, BLOCK, left, 0, 1, right, 0, 1);
        for (int i = 0; i < BLOCK; ++i) out.push_back(0.5f * (left[i] + right[i]));
    }
}

// Loudness of each 20 ms window.
std::vector<double> envelope(const std::vector<float>& x) {
    std::vector<double> env;
    for (size_t at = 0; at + WINDOW <= x.size(); at += WINDOW) {
        double sum = 0;
        for (size_t i = at; i < at + WINDOW; ++i) sum += double(x[i]) * x[i];
        env.push_back(std::sqrt(sum / WINDOW));
    }
    return env;
}

double seam_mismatch(const std::vector<float>& x, size_t start, size_t end) {
    double sum = 0;
    for (int j = -LOOP_MATCH; j < LOOP_MATCH; ++j) {
        double d = x[start + j] - x[end + j];
        sum += d * d;
    }
    return sum;
}

// A loop in the steady part: its end near the end of the rendering, its start
// where the waveform best matches the end, the last stretch before the end
// blended into the stretch before the start so that the seam does not click.
void add_loop(std::vector<float>& x, ModSample& s) {
    size_t end = (x.size() - 2 * LOOP_MATCH) & ~size_t(1);
    size_t min_len = std::min(size_t(LOOP_MIN_SECONDS * KAR_SAMPLE_RATE), end * 2 / 5);
    size_t max_len = std::min(size_t(LOOP_MAX_SECONDS * KAR_SAMPLE_RATE), end * 3 / 5);
    size_t best = end - min_len;
    double best_mismatch = 1e300;
    for (size_t len = min_len; len <= max_len; len += 2) {
        double m = seam_mismatch(x, end - len, end);
        if (m < best_mismatch) best_mismatch = m, best = end - len;
    }
    size_t start = best & ~size_t(1);
    int fade = static_cast<int>(std::min<size_t>(CROSSFADE, start));
    for (int j = 0; j < fade; ++j) {
        double w = double(j) / fade;
        x[end - fade + j] = float((1 - w) * x[end - fade + j] + w * x[start - fade + j]);
    }
    x.resize(end);
    s.loop_start = static_cast<uint32_t>(start);
    s.loop_length = static_cast<uint32_t>(end - start);
}

// Where a ringing sound has faded below the last of 8 bits.
size_t ring_end(const std::vector<float>& x) {
    std::vector<double> env = envelope(x);
    double peak = env.empty() ? 0 : *std::max_element(env.begin(), env.end());
    size_t last = 0;
    for (size_t i = 0; i < env.size(); ++i)
        if (env[i] > peak / 256) last = i;
    return std::min(x.size(), (last + 2) * WINDOW) & ~size_t(1);
}

bool sustains(const std::vector<float>& x) {
    std::vector<double> env = envelope(x);
    size_t early = std::min<size_t>(env.size(), 20);
    double attack = 0, tail = 0;
    for (size_t i = 0; i < early; ++i) attack = std::max(attack, env[i]);
    for (size_t i = env.size() - 8; i < env.size(); ++i) tail += env[i] / 8;
    return attack > 0 && tail > 0.4 * attack;
}

}  // namespace

KarSynth* kar_synth_open(const std::string& soundfont_path, std::string* error) {
    struct stat st;
    if (stat(soundfont_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = "no SoundFont at " + soundfont_path;
        return nullptr;
    }
    // libfluidsynth's own messages would go to the terminal; ours say it.
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
        fluid_set_log_function(level, nullptr, nullptr);
    KarSynth* k = new KarSynth;
    k->settings = new_fluid_settings();
    fluid_settings_setnum(k->settings, "synth.sample-rate", KAR_SAMPLE_RATE);
    fluid_settings_setint(k->settings, "synth.reverb.active", 0);
    fluid_settings_setint(k->settings, "synth.chorus.active", 0);
    fluid_settings_setint(k->settings, "synth.threadsafe-api", 0);
    fluid_settings_setint(k->settings, "synth.midi-channels", PROGRAM_CHANNELS + 128);
    // Only the instruments a file plays are decoded from the SoundFont.
    fluid_settings_setint(k->settings, "synth.dynamic-sample-loading", 1);
    k->synth = new_fluid_synth(k->settings);
    // FluidSynth makes every sixteenth channel from the tenth a drum channel.
    for (int chan = PROGRAM_CHANNELS; k->synth && chan < PROGRAM_CHANNELS + 128; ++chan)
        fluid_synth_set_channel_type(k->synth, chan, CHANNEL_TYPE_MELODIC);
    // A file that is no SoundFont makes libinstpatch, which libfluidsynth
    // asks too, complain through GLib's log; our message says it.
    GLogFunc glib_handler = g_log_set_default_handler(
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    bool loaded =
        k->synth && fluid_synth_sfload(k->synth, soundfont_path.c_str(), 1) != FLUID_FAILED;
    g_log_set_default_handler(glib_handler, nullptr);
    if (!loaded) {
        *error = "not a SoundFont libfluidsynth reads";
        kar_synth_close(k);
        return nullptr;
    }
    return k;
}

void kar_synth_close(KarSynth* synth) {
    if (!synth) return;
    if (synth->synth) delete_fluid_synth(synth->synth);
    if (synth->settings) delete_fluid_settings(synth->settings);
    delete synth;
}

namespace {

// The synthesizer channel a program plays on, its volume full. Each program
// has a channel of its own, selected once a run: a SoundFont loaded as used
// keeps an instrument's samples decoded only while a channel has it
// selected, and decoding them is most of the time a module takes.
int channel_for(KarSynth* k, bool drums, int program) {
    int chan = drums ? MIDI_DRUM_CHANNEL : PROGRAM_CHANNELS + program;
    if (!drums && !k->selected[size_t(program)]) {
        fluid_synth_bank_select(k->synth, chan, 0);
        fluid_synth_program_change(k->synth, chan, program);
        k->selected[size_t(program)] = true;
    }
    fluid_synth_cc(k->synth, chan, 7, 127);
    fluid_synth_cc(k->synth, chan, 11, 127);
    return chan;
}

// Silences the synthesizer and strikes the sound at full velocity.
void strike(KarSynth* k, const KarSound& sound) {
    fluid_synth_all_sounds_off(k->synth, -1);
    for (size_t i = 0; i < sound.keys.size(); ++i) {
        int program = i < sound.programs.size() ? sound.programs[i] : sound.program;
        // A note struck after a program change plays that program, even
        // where two programs share a channel.
        int chan = channel_for(k, sound.drums, program);
        fluid_synth_noteon(k->synth, chan, sound.keys[i], 127);
    }
}

}  // namespace

double kar_synth_energy(KarSynth* k, const KarSound& sound, double seconds) {
    std::vector<double>& sums =
        k->energy[{sound.drums, sound.program, sound.keys, sound.programs}];
    if (sums.empty()) {
        strike(k, sound);
        std::vector<float> x;
        render(k->synth, x, size_t(ENERGY_SECONDS * KAR_SAMPLE_RATE));
        double sum = 0;
        for (size_t at = 0; at + WINDOW <= x.size(); at += WINDOW) {
            for (size_t i = at; i < at + WINDOW; ++i) sum += double(x[i]) * x[i];
            sums.push_back(sum);
        }
    }
    double windows = std::max(0.0, seconds * KAR_SAMPLE_RATE / WINDOW);
    size_t whole = static_cast<size_t>(windows);
    if (whole < sums.size()) {
        double before = whole ? sums[whole - 1] : 0;
        return before + (windows - double(whole)) * (sums[whole] - before);
    }
    double last = sums.size() > 1 ? sums.back() - sums[sums.size() - 2] : 0;
    return sums.back() + (windows - double(sums.size())) * last;
}

KarSample kar_synth_render(KarSynth* k, const KarSound& sound, size_t max_frames) {
    strike(k, sound);

    KarSample out;
    std::vector<float> x;
    max_frames = std::max<size_t>(max_frames, 2 * WINDOW);
    render(k->synth, x, size_t(SUSTAIN_SECONDS * KAR_SAMPLE_RATE));
    if (!sound.drums && sustains(x)) {
        x.resize(std::min(x.size(), max_frames + 2 * LOOP_MATCH));
        add_loop(x, out.sample);
    } else {
        render(k->synth, x, size_t(RING_SECONDS * KAR_SAMPLE_RATE));
        size_t end = ring_end(x);
        if (end > max_frames) {
            end = max_frames & ~size_t(1);
            for (int i = 0; i < FADE_OUT; ++i)
                x[end - FADE_OUT + i] *= float(FADE_OUT - i) / FADE_OUT;
        }
        x.resize(std::max<size_t>(2, end));
    }
    for (float v : x) out.peak = std::max(out.peak, double(std::fabs(v)));
    double scale = out.peak > 0 ? 127.0 / out.peak : 0;
    out.sample.data.reserve(x.size());
    for (float v : x)
        out.sample.data.push_back(
            static_cast<int8_t>(std::clamp(std::lround(v * scale), -127L, 127L)));
    return out;
}
