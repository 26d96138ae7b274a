// How much a module made by cantovo-kar sounds like its MIDI file: the MIDI
// file rendered by the fluidsynth program with the same SoundFont, the module
// rendered by libxmp (Protracker mode), both cut into 0.1 s frames whose
// chroma (energy per pitch class, semitones C3..B6) are compared by cosine,
// averaged over the frames where the MIDI file sounds, at the module's best
// alignment within 150 ms (the fluidsynth program's file render runs some
// 40 ms late). Beside it, at the same alignment, the tune alone (channel 4,
// the band muted) and the band alone (channel 4 muted), so that each one's
// share shows. Also the time to make each module (the SoundFont's load
// counted once, shown apart) and the peak memory of the conversions. "lag"
// is how far the fluidsynth program's render runs behind the module, in ms.
//
//   bench_kar_sound [--soundfont FILE] [--wav DIR] [--parts] [--group NAME] FILE.mid...
// --parts adds a line per file: each band channel's loudness against its
// MIDI channel's in the file's own mix and its chroma against that channel
// alone, and how much the file rendered with
// only the module's four MIDI channels sounds like all of it.
// Each --group names the files after it; the means are given per group.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fluidsynth.h>
#include <xmp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kar_music.h"
#include "kar_tune.h"
#include "kar_words.h"
#include "midi_file.h"

extern char** environ;

namespace {

constexpr int RATE = 44100;
constexpr int HOP = RATE / 10;  // 0.1 s frames
constexpr int FFT_SIZE = 8192;
constexpr int LOWEST_KEY = 48, HIGHEST_KEY = 83;  // C3..B6
// Alignments tried: the module shifted by up to 150 ms, 10 ms a step.
constexpr int SHIFT_STEP = RATE / 100;
constexpr int SHIFT_STEPS = 15;
// Frames quieter than this (RMS of full scale) count as silence.
constexpr double SILENCE = 1e-3;

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void fft(std::vector<std::complex<double>>& a) {
    size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> w = std::polar(1.0, -2 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> u = 1;
            for (size_t k = 0; k < len / 2; ++k, u *= w) {
                std::complex<double> x = a[i + k], y = a[i + k + len / 2] * u;
                a[i + k] = x + y, a[i + k + len / 2] = x - y;
            }
        }
    }
}

using Chroma = std::array<double, 12>;

// The chroma of frames hop samples apart, the first centred first_centre
// samples in (a frame past either end of x hears silence there); all zero
// where the frame's 0.1 s is silent.
std::vector<Chroma> chroma_of(const std::vector<float>& x, long first_centre, long hop,
                              size_t frames) {
    std::vector<Chroma> out;
    std::vector<double> window(FFT_SIZE);
    for (int i = 0; i < FFT_SIZE; ++i) window[i] = 0.5 - 0.5 * std::cos(2 * M_PI * i / FFT_SIZE);
    for (size_t f = 0; f < frames; ++f) {
        long centre = first_centre + long(f) * hop;
        std::vector<std::complex<double>> a(FFT_SIZE);
        double energy = 0;
        for (int i = 0; i < FFT_SIZE; ++i) {
            long j = centre + i - FFT_SIZE / 2;
            double v = j >= 0 && j < long(x.size()) ? x[size_t(j)] : 0;
            if (i >= FFT_SIZE / 2 - HOP / 2 && i < FFT_SIZE / 2 + HOP / 2) energy += v * v;
            a[i] = v * window[i];
        }
        Chroma c{};
        if (std::sqrt(energy / HOP) >= SILENCE) {
            fft(a);
            for (int k = 1; k < FFT_SIZE / 2; ++k) {
                double hz = double(k) * RATE / FFT_SIZE;
                int key = int(std::lround(12 * std::log2(hz / 440.0) + 69));
                if (key < LOWEST_KEY || key > HIGHEST_KEY) continue;
                c[key % 12] += std::norm(a[k]);
            }
        }
        out.push_back(c);
    }
    return out;
}

// The reference's frames: 0.1 s each, from the start.
std::vector<Chroma> frames_of(const std::vector<float>& x) {
    return chroma_of(x, HOP / 2, HOP, x.size() / HOP);
}

double cosine(const Chroma& a, const Chroma& b) {
    double ab = 0, aa = 0, bb = 0;
    for (int i = 0; i < 12; ++i) ab += a[i] * b[i], aa += a[i] * a[i], bb += b[i] * b[i];
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// Mean similarity over the frames where the reference sounds; test[i]
// stands for the reference's frame i.
double similarity(const std::vector<Chroma>& ref, const std::vector<Chroma>& test) {
    double sum = 0;
    int frames = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
        bool sounds = std::any_of(ref[i].begin(), ref[i].end(), [](double v) { return v > 0; });
        if (!sounds) continue;
        ++frames;
        if (i < test.size()) sum += cosine(ref[i], test[i]);
    }
    return frames ? sum / frames : 0;
}

// The module's frames against the reference's, the module shifted by
// shift samples (positive: heard later).
std::vector<Chroma> shifted_frames(const std::vector<float>& module, long shift, size_t frames) {
    return chroma_of(module, HOP / 2 + shift, HOP, frames);
}

// The shift within 150 ms at which the whole module sounds most like the
// reference: every 10 ms frame centre of the module is analysed once, and
// each shift reads every tenth of them.
long best_shift(const std::vector<Chroma>& ref, const std::vector<float>& module, double* best) {
    constexpr long FINE = HOP / SHIFT_STEP;
    long first = HOP / 2 - SHIFT_STEPS * SHIFT_STEP;
    std::vector<Chroma> fine =
        chroma_of(module, first, SHIFT_STEP, ref.size() * FINE + 2 * SHIFT_STEPS + 1);
    long best_at = 0;
    *best = -1;
    for (int step = -SHIFT_STEPS; step <= SHIFT_STEPS; ++step) {
        std::vector<Chroma> test;
        for (size_t i = 0; i < ref.size(); ++i) test.push_back(fine[i * FINE + step + SHIFT_STEPS]);
        double s = similarity(ref, test);
        if (s > *best) *best = s, best_at = step * SHIFT_STEP;
    }
    return best_at;
}

// The fluidsynth program's rendering of the MIDI file (arguments passed as
// they are, no shell), mono.
bool render_midi(const std::string& soundfont, const std::string& midi, const std::string& wav,
                 std::vector<float>* out) {
    std::vector<std::string> args = {"fluidsynth",         "-ni",     "-q", "-F", wav, "-r",
                                     std::to_string(RATE), soundfont, midi};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int status = 0;
    bool ok = posix_spawnp(&pid, "fluidsynth", &actions, nullptr, argv.data(), environ) == 0 &&
              waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!ok) return false;
    std::string bytes = read_all(wav);
    // 16-bit stereo after a 44-byte header, as the program writes it.
    if (bytes.size() < 44) return false;
    size_t data = bytes.find("data");
    if (data == std::string::npos) return false;
    for (size_t i = data + 8; i + 4 <= bytes.size(); i += 4) {
        int16_t l, r;
        std::memcpy(&l, &bytes[i], 2);
        std::memcpy(&r, &bytes[i + 2], 2);
        out->push_back((l + r) / 65536.0f);
    }
    return true;
}

// What of the module is heard: all of it, its tune alone or its band alone,
// or one channel (0..3) alone.
enum class Heard { ALL, TUNE, BAND, CHANNEL };

// The module through libxmp, mono.
std::vector<float> render_module(const std::vector<uint8_t>& image, Heard heard, int alone = -1) {
    std::vector<float> out;
    xmp_context ctx = xmp_create_context();
    if (xmp_load_module_from_memory(ctx, const_cast<uint8_t*>(image.data()), long(image.size())) ==
            0 &&
        xmp_start_player(ctx, RATE, XMP_FORMAT_MONO) == 0) {
        xmp_set_player(ctx, XMP_PLAYER_MODE, XMP_MODE_PROTRACKER);
        for (int c = 0; c < 4; ++c) {
            bool tune = c == 3;
            bool mute = (heard == Heard::TUNE && !tune) || (heard == Heard::BAND && tune) ||
                        (heard == Heard::CHANNEL && c != alone);
            xmp_channel_mute(ctx, c, mute ? 1 : 0);
        }
        for (;;) {
            xmp_play_frame(ctx);
            xmp_frame_info fi;
            xmp_get_frame_info(ctx, &fi);
            if (fi.loop_count > 0) break;
            const int16_t* s = static_cast<const int16_t*>(fi.buffer);
            for (int i = 0; i < fi.buffer_size / 2; ++i) out.push_back(s[i] / 32768.0f);
        }
        xmp_end_player(ctx);
        xmp_release_module(ctx);
    }
    xmp_free_context(ctx);
    return out;
}

// The MIDI file through libfluidsynth with the fluidsynth program's defaults
// (reverb and chorus on), only the events of the channels kept.
struct Keep {
    fluid_synth_t* synth;
    std::vector<bool> channels;
};

int keep_event(void* data, fluid_midi_event_t* event) {
    Keep* keep = static_cast<Keep*>(data);
    int c = fluid_midi_event_get_channel(event);
    if (c >= 0 && c < 16 && !keep->channels[size_t(c)]) return FLUID_OK;
    return fluid_synth_handle_midi_event(keep->synth, event);
}

std::vector<float> render_channels(const std::string& soundfont, const std::string& midi,
                                   const std::vector<bool>& channels) {
    std::vector<float> out;
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", RATE);
    fluid_synth_t* synth = new_fluid_synth(settings);
    fluid_player_t* player = new_fluid_player(synth);
    Keep keep{synth, channels};
    if (fluid_synth_sfload(synth, soundfont.c_str(), 1) != FLUID_FAILED &&
        fluid_player_add(player, midi.c_str()) == FLUID_OK) {
        fluid_player_set_playback_callback(player, keep_event, &keep);
        fluid_player_play(player);
        float left[512], right[512];
        while (fluid_player_get_status(player) == FLUID_PLAYER_PLAYING) {
            fluid_synth_write_float(synth, 512, left, 0, 1, right, 0, 1);
            for (int i = 0; i < 512; ++i) out.push_back(0.5f * (left[i] + right[i]));
        }
    }
    delete_fluid_player(player);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return out;
}

double rms(const std::vector<float>& x) {
    double sum = 0;
    for (float v : x) sum += double(v) * v;
    return x.empty() ? 0 : std::sqrt(sum / double(x.size()));
}

struct Result {
    std::string name, path, group;
    KarMusic music;
    double make_seconds = 0;
};


// Each band channel's loudness against its MIDI channel's in the file (dB,
// both as shares of their whole mix) and how much the channel alone sounds
// like its MIDI channel alone (chroma, its own best alignment), and how much
// the MIDI file sounds like
// itself with only the module's four channels kept: what the choice of
// channels allows at best.
std::string parts_report(const std::string& soundfont, const std::string& midi,
                         const std::vector<Chroma>& ref, const KarMusic& music) {
    std::string out;
    std::vector<float> module = render_module(music.module, Heard::ALL);
    double module_rms = rms(module),
           midi_rms = rms(render_channels(soundfont, midi, std::vector<bool>(16, true)));
    std::vector<bool> kept(16);
    char text[96];
    for (const KarMusicPart& p : music.parts) {
        if (p.midi_channel < 0) continue;
        kept[size_t(p.midi_channel)] = true;
        std::vector<bool> one(16);
        one[size_t(p.midi_channel)] = true;
        std::vector<float> own = render_module(music.module, Heard::CHANNEL, p.mod_channel - 1);
        std::vector<float> file = render_channels(soundfont, midi, one);
        double level = rms(own) / module_rms / (rms(file) / midi_rms), alike = 0;
        best_shift(frames_of(file), own, &alike);
        std::snprintf(text, sizeof text, "%s%d %s %+.1f dB %.2f", out.empty() ? "" : "; ",
                      p.mod_channel, p.role.c_str(), 20 * std::log10(level), alike);
        out += text;
    }
    double ceiling = 0;
    best_shift(ref, render_channels(soundfont, midi, kept), &ceiling);
    std::snprintf(text, sizeof text, "; the four MIDI channels alone %.3f", ceiling);
    return out + text;
}

// Whether the band could be replayed from samples of whole bars (four
// quarter notes): how many bars the band plays, how many of them differ
// (every note of every channel but the tune's, its start, length, key and
// velocity, and the bar's length in time), with the drums and without
// them, and how long the distinct ones last against the room a module has
// for samples at its rate (the 448 KiB cap less its header and patterns).
std::string bars_report(const MidiFile& midi, const KarMusic& music) {
    if (midi.ticks_per_quarter == 0) return "";
    int tune = music.parts[3].midi_channel;
    uint32_t bar = 4u * midi.ticks_per_quarter;
    uint32_t end = midi.end_tick;
    for (const MidiNote& n : midi.notes) end = std::max(end, n.end);
    size_t bars = end / bar + 1;
    std::vector<std::vector<uint64_t>> with(bars), without(bars);
    for (const MidiNote& n : midi.notes) {
        if (n.channel == tune) continue;
        size_t b = n.start / bar;
        uint64_t note = uint64_t(n.channel) << 56 | uint64_t(n.key) << 48 |
                        uint64_t(n.velocity) << 40 | uint64_t(n.start - b * bar) << 20 |
                        std::min<uint64_t>(n.end - n.start, 0xFFFFF);
        with[b].push_back(note);
        if (n.channel != MIDI_DRUM_CHANNEL) without[b].push_back(note);
    }
    auto seconds = [&](size_t b) {
        return midi_seconds_at(midi, uint32_t((b + 1) * bar)) - midi_seconds_at(midi, uint32_t(b * bar));
    };
    auto distinct = [&](std::vector<std::vector<uint64_t>>& of, int* count, double* lasting) {
        std::vector<std::pair<std::vector<uint64_t>, long>> seen;
        *count = 0;
        *lasting = 0;
        for (size_t b = 0; b < bars; ++b) {
            if (of[b].empty()) continue;
            std::sort(of[b].begin(), of[b].end());
            std::pair<std::vector<uint64_t>, long> key{of[b], std::lround(seconds(b) * 1000)};
            if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
            seen.push_back(key);
            ++*count;
            *lasting += seconds(b);
        }
    };
    int played = 0;
    for (size_t b = 0; b < bars; ++b) played += !with[b].empty();
    int n_with = 0, n_without = 0;
    double s_with = 0, s_without = 0;
    distinct(with, &n_with, &s_with);
    distinct(without, &n_without, &s_without);
    // Patterns: one past the highest in the order table.
    int patterns = 0;
    for (size_t i = 952; i < 1080 && i < music.module.size(); ++i)
        patterns = std::max(patterns, music.module[i] + 1);
    double room = (448.0 * 1024 - 1084 - 1024.0 * patterns) / (3546894.6 / 214);
    char text[200];
    std::snprintf(text, sizeof text,
                  "; bars %d, distinct %d (%.0f s), without the drums %d (%.0f s); room %.0f s",
                  played, n_with, s_with, n_without, s_without, room);
    return text;
}

struct Sound {
    bool compared = false;
    double full = 0, tune = 0, band = 0;
    // Samples the module's frames were moved to meet the reference's: -1764
    // where the fluidsynth program's render lags 40 ms behind.
    long shift = 0;
    std::string parts;  // with --parts
};

Sound compare(const std::string& soundfont, const std::string& midi, const std::string& wav,
              const KarMusic& music, bool parts) {
    Sound s;
    std::vector<float> ref;
    // The fluidsynth program renders no SMPTE-timed file: no comparison.
    if (!render_midi(soundfont, midi, wav, &ref) || ref.size() < size_t(HOP)) return s;
    std::vector<Chroma> c = frames_of(ref);
    s.shift = best_shift(c, render_module(music.module, Heard::ALL), &s.full);
    s.tune = similarity(c, shifted_frames(render_module(music.module, Heard::TUNE), s.shift,
                                          c.size()));
    s.band = similarity(c, shifted_frames(render_module(music.module, Heard::BAND), s.shift,
                                          c.size()));
    s.compared = true;
    if (parts) {
        MidiFile file;
        std::string error;
        s.parts = parts_report(soundfont, midi, c, music);
        if (midi_read(read_all(midi), &file, &error)) s.parts += bars_report(file, music);
    }
    return s;
}

struct Means {
    std::string group;
    double full = 0, tune = 0, band = 0;
    int files = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::string soundfont = CANTOVO_SOUNDFONT, wav_dir, group = "all";
    bool parts = false;
    std::vector<std::pair<std::string, std::string>> files;  // group, path
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--soundfont" && i + 1 < argc)
            soundfont = argv[++i];
        else if (a == "--wav" && i + 1 < argc)
            wav_dir = argv[++i];
        else if (a == "--parts")
            parts = true;
        else if (a == "--group" && i + 1 < argc)
            group = argv[++i];
        else
            files.push_back({group, a});
    }
    if (files.empty()) {
        std::fprintf(stderr,
                     "usage: bench_kar_sound [--soundfont FILE] [--wav DIR] [--group NAME] "
                     "FILE.mid...\n");
        return 2;
    }
    auto t = Clock::now();
    std::string error;
    KarSynth* synth = kar_synth_open(soundfont, &error);
    if (!synth) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    double load = seconds_since(t);
    std::vector<Result> results;
    for (const auto& [in_group, f] : files) {
        Result r;
        r.name = f.substr(f.find_last_of('/') + 1);
        r.path = f;
        r.group = in_group;
        MidiFile midi;
        t = Clock::now();
        if (!midi_read(read_all(f), &midi, &error)) {
            std::fprintf(stderr, "%s: %s\n", f.c_str(), error.c_str());
            continue;
        }
        KarWords words = kar_read_words(midi, KarWordsOptions{});
        KarMusicOptions options;
        options.melody_channel = kar_choose_tune(midi, words, -1).channel;
        options.title = r.name;
        if (!kar_make_music(synth, midi, options, &r.music, &error)) {
            std::fprintf(stderr, "%s: %s\n", f.c_str(), error.c_str());
            continue;
        }
        r.make_seconds = seconds_since(t);
        results.push_back(r);
    }
    kar_synth_close(synth);
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("SoundFont load %.3f s; peak memory of the conversions %ld MiB\n", load,
                usage.ru_maxrss / 1024);
    std::printf("%-28s %7s %7s %9s %6s %6s %6s %6s %6s %5s  %s\n", "file", "midi s", "mod s",
                "tune", "make s", "+load", "module", "tune", "band", "lag", "band parts");
    std::vector<Means> means;
    // Without --wav, the renders go to a folder of this run's own, so that
    // benches run side by side do not write each other's files.
    std::string scratch;
    if (wav_dir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : P_tmpdir) + "/bench-kar-sound-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::fprintf(stderr, "cannot make a folder for the renders in %s\n", pattern.c_str());
            return 1;
        }
        scratch = pattern;
    }
    for (const Result& r : results) {
        std::string wav = (wav_dir.empty() ? scratch : wav_dir) + "/" + r.name + ".wav";
        Sound s = compare(soundfont, r.path, wav, r.music, parts);
        if (wav_dir.empty()) unlink(wav.c_str());
        if (s.compared) {
            auto in = std::find_if(means.begin(), means.end(),
                                   [&](const Means& m) { return m.group == r.group; });
            if (in == means.end()) in = means.insert(means.end(), Means{r.group});
            Means& m = *in;
            m.full += s.full, m.tune += s.tune, m.band += s.band, ++m.files;
        }
        std::string band;
        for (const KarMusicPart& p : r.music.parts)
            if (p.mod_channel != 4 && p.midi_channel >= 0)
                band += (band.empty() ? "" : "; ") + p.role + " " +
                        std::to_string(p.midi_channel + 1) + " " + p.instrument;
        char tune_share[32];
        std::snprintf(tune_share, sizeof tune_share, "%lu/%lu",
                      (unsigned long)r.music.tune_notes_on_time,
                      (unsigned long)(r.music.tune_notes - r.music.tune_notes_together));
        char sound[64] = "   n/a    n/a    n/a   n/a";
        if (s.compared)
            std::snprintf(sound, sizeof sound, "%6.3f %6.3f %6.3f %+5.0f", s.full, s.tune, s.band,
                          -1000.0 * double(s.shift) / RATE);
        std::printf("%-28s %7.2f %7.2f %9s %6.3f %6.3f %s  %s\n", r.name.substr(0, 28).c_str(),
                    r.music.midi_seconds, r.music.seconds, tune_share, r.make_seconds,
                    r.make_seconds + load, sound, band.c_str());
        if (!s.parts.empty()) std::printf("    %s\n", s.parts.c_str());
        std::fflush(stdout);
    }
    if (!scratch.empty()) rmdir(scratch.c_str());
    for (const Means& m : means)
        std::printf("mean chroma similarity, %s (%d files): module %.3f, tune alone %.3f, band "
                    "alone %.3f\n",
                    m.group.c_str(), m.files, m.full / m.files, m.tune / m.files,
                    m.band / m.files);
    return 0;
}
