// How soon a change of levels, a change of key and Stop are heard, on the
// real machine's sound output: a module whose fourth channel holds one
// steady tone plays; the channel is muted and unmuted again and again
// through the player's own mod_set_volumes (what a click on "Track 1" does
// once the program acts on it), the key is moved up three semitones and
// back (what "+" and Backspace do), then the song is stopped. A recorder on
// the sound server's monitor notes when the tone goes, comes back and
// changes its pitch.
//
//   bench_sdl_mute_latency [rate] [runs]        (default 22050 Hz, 10 runs)
//
// Needs a PulseAudio server (PULSE_SERVER, as bench/side_by_side.sh sets
// it). Prints the output used and, for mute, unmute, key up, key back and
// stop, the delay from the call to the first 5 ms the recorder hears it:
// minimum, median, maximum; and the CPU the process spent on each key
// change (the followers rebuilt in the new key from the song's start).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/mod_player.h"
#include "mod_writer.h"
#include "monitor_record.h"
#include "platform/audio.h"
#include "platform/sdl/sdl_machine.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int FRAGMENT_MS = 5;
constexpr int QUIET = 40;  // a fragment this quiet is silence
// The tone: an 8-point sine looped at period 381, about 1163 Hz; three
// semitones up it is about 1383 Hz. A fragment is "high" when its zero
// crossings say it lies above the middle of the two.
constexpr int SINE_POINTS = 8;
constexpr double TONE_HZ = 3546894.6 / 381 / SINE_POINTS;
constexpr double HIGH_HZ = TONE_HZ * 1.189207;  // 2^(3/12)

// Channel 4 alone, one looped sine note on the first row, 60 patterns at
// speed 1: over a minute of a steady tone.
ModSong tone_song() {
    ModSong song;
    song.title = "steady tone";
    ModSample sine;
    sine.name = "sine";
    for (int i = 0; i < SINE_POINTS; ++i)
        sine.data.push_back(
            static_cast<int8_t>(std::lround(100.0 * std::sin(2.0 * M_PI * (i + 0.5) / SINE_POINTS))));
    sine.volume = 64;
    sine.loop_start = 0;
    sine.loop_length = SINE_POINTS;
    song.samples.push_back(sine);
    for (int o = 0; o < 60; ++o) {
        ModPattern p{};
        if (o == 0) {
            p.rows[0][3] = ModNote{1, 381, 0, 0};
            p.rows[0][0].effect = 0xF;
            p.rows[0][0].param = 0x01;
        }
        song.patterns.push_back(p);
        song.orders.push_back(static_cast<uint8_t>(o));
    }
    return song;
}

struct Fragment {
    Clock::time_point when;  // when it was read
    int peak;
    bool high;  // the tone three semitones up
};

struct Recorder {
    std::thread thread;
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<Fragment> fragments;
    std::string error;
};

// Frequency of a fragment from its zero crossings.
double crossing_hz(const std::vector<int16_t>& buf, int rate) {
    int crossings = 0;
    for (size_t i = 1; i < buf.size(); ++i) crossings += (buf[i - 1] < 0) != (buf[i] < 0);
    return crossings * rate / 2.0 / static_cast<double>(buf.size());
}

void record(Recorder* r, int rate) {
    pa_simple* s = bench_open_monitor(rate, rate * FRAGMENT_MS / 1000, &r->error);
    if (!s) return;
    int err = 0;
    std::vector<int16_t> buf(static_cast<size_t>(rate * FRAGMENT_MS / 1000));
    while (!r->stop.load()) {
        if (pa_simple_read(s, buf.data(), buf.size() * 2, &err) < 0) break;
        int peak = 0;
        for (int16_t v : buf) peak = std::max(peak, std::abs(static_cast<int>(v)));
        bool high = crossing_hz(buf, rate) > (TONE_HZ + HIGH_HZ) / 2;
        std::lock_guard<std::mutex> g(r->lock);
        r->fragments.push_back(Fragment{Clock::now(), peak, high});
    }
    pa_simple_free(s);
}

enum class Heard { SILENCE, TONE, HIGH_TONE, PLAIN_TONE };

bool is(const Fragment& f, Heard what) {
    bool loud = f.peak > QUIET;
    switch (what) {
        case Heard::SILENCE: return !loud;
        case Heard::TONE: return loud;
        case Heard::HIGH_TONE: return loud && f.high;
        case Heard::PLAIN_TONE: return loud && !f.high;
    }
    return false;
}

// Milliseconds from t0 until the recorder heard what for three fragments
// in a row; -1 when not within the limit.
double heard_after(Recorder* r, Clock::time_point t0, Heard what, int limit_ms = 3000) {
    auto deadline = t0 + std::chrono::milliseconds(limit_ms);
    while (Clock::now() < deadline) {
        {
            std::lock_guard<std::mutex> g(r->lock);
            int run = 0;
            Clock::time_point first{};
            for (const Fragment& f : r->fragments) {
                if (f.when < t0) continue;
                if (!is(f, what)) {
                    run = 0;
                    continue;
                }
                if (run++ == 0) first = f.when;
                // A fragment read at `when` holds the 5 ms before it.
                if (run == 3)
                    return std::chrono::duration<double, std::milli>(first - t0).count() - FRAGMENT_MS;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}

double process_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

void report(const char* what, std::vector<double> ms) {
    std::string all;
    for (double v : ms) all += " " + std::to_string(static_cast<int>(std::lround(v)));
    std::sort(ms.begin(), ms.end());
    if (ms.empty() || ms.front() < 0) {
        std::printf("%-7s not heard\n", what);
        return;
    }
    std::printf("%-7s %6.1f / %6.1f / %6.1f ms (min / median / max of %zu; in order:%s)\n", what,
                ms.front(), ms[ms.size() / 2], ms.back(), ms.size(), all.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    int rate = argc > 1 ? std::atoi(argv[1]) : 22050;
    int runs = argc > 2 ? std::atoi(argv[2]) : 10;
    std::string module = (std::filesystem::temp_directory_path() /
                          ("cantovo-tone-" + std::to_string(getpid()) + ".mod")).string();
    if (!mod_write_file(module, tone_song())) {
        std::fprintf(stderr, "cannot write the module\n");
        return 1;
    }
    Recorder recorder;
    recorder.thread = std::thread(&record, &recorder, rate);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (!recorder.error.empty()) {
        std::fprintf(stderr, "no recorder on the sound server: %s\n", recorder.error.c_str());
        recorder.thread.join();
        return 1;
    }
    sdl_timer_start();
    mod_init();
    uint16_t status = 0;
    mod_play(module.c_str(), 0, 1, static_cast<uint16_t>(rate), 7, &status);
    std::filesystem::remove(module);
    auto fail = [&](const char* why) {
        std::fprintf(stderr, "%s\n", why);
        recorder.stop.store(true);
        recorder.thread.join();
        return 1;
    };
    if (status != MOD_OK) return fail("cannot play the module");
    std::printf("output: %s, %d Hz mono\n",
                audio_takes_back() ? "PulseAudio stream, one-second buffer, queued audio taken back"
                                   : "short buffer (no take-back)",
                rate);
    // The tone must be heard before anything is measured, and the server
    // given a moment to settle its sink's latency on our stream (a sink that
    // idled with a long latency first plays out what it had).
    if (heard_after(&recorder, Clock::now(), Heard::TONE, 10000) < 0) {
        int peak = 0;
        size_t fragments = 0;
        {
            std::lock_guard<std::mutex> g(recorder.lock);
            fragments = recorder.fragments.size();
            for (const Fragment& f : recorder.fragments) peak = std::max(peak, f.peak);
        }
        std::fprintf(stderr, "%zu fragments recorded, loudest %d\n", fragments, peak);
        return fail("the tone is not heard on the monitor");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    std::vector<double> mutes, unmutes;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        mod_set_volumes(0, 255, 255, 255);
        mutes.push_back(heard_after(&recorder, t0, Heard::SILENCE));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        t0 = Clock::now();
        mod_set_volumes(255, 255, 255, 255);
        unmutes.push_back(heard_after(&recorder, t0, Heard::TONE));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    // A key change rebuilds the followers from the song's start, so its
    // cost grows with how far the song has come: the CPU of the whole
    // process over the change, less what the same time costs without one.
    std::vector<double> ups, backs, key_cpu;
    double idle_cpu = process_cpu_ms();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    double idle_per_400ms = process_cpu_ms() - idle_cpu;
    double key_from_s = static_cast<double>(audio_heard_frames()) / rate;
    for (int i = 0; i < runs; ++i) {
        for (int key : {3, 0}) {
            double cpu = process_cpu_ms();
            auto t0 = Clock::now();
            mod_set_key(key);
            double ms = heard_after(&recorder, t0, key ? Heard::HIGH_TONE : Heard::PLAIN_TONE);
            (key ? ups : backs).push_back(ms);
            std::this_thread::sleep_until(t0 + std::chrono::milliseconds(400));
            key_cpu.push_back(process_cpu_ms() - cpu - idle_per_400ms);
        }
    }
    double key_to_s = static_cast<double>(audio_heard_frames()) / rate;
    // A tempo change takes back as a level change does: one follower steps
    // up to the listener and renders the second queued again.
    std::vector<double> tempo_cpu;
    for (int i = 0; i < runs; ++i) {
        for (int tempo : {80, 100}) {
            double cpu = process_cpu_ms();
            auto t0 = Clock::now();
            mod_set_tempo(tempo);
            tempo_cpu.push_back(process_cpu_ms() - cpu);
            std::this_thread::sleep_until(t0 + std::chrono::milliseconds(400));
        }
    }
    auto t0 = Clock::now();
    mod_stop();
    std::vector<double> stops{heard_after(&recorder, t0, Heard::SILENCE)};
    recorder.stop.store(true);
    recorder.thread.join();
    report("mute", mutes);
    report("unmute", unmutes);
    report("key +3", ups);
    report("key 0", backs);
    report("stop", stops);
    std::sort(key_cpu.begin(), key_cpu.end());
    std::printf("CPU of a key change, the song %.0f to %.0f s in: %.1f / %.1f / %.1f ms (min / median / max)\n",
                key_from_s, key_to_s, key_cpu.front(),
                key_cpu[key_cpu.size() / 2], key_cpu.back());
    std::sort(tempo_cpu.begin(), tempo_cpu.end());
    std::printf("CPU of a tempo change (the call, its take-back included): %.2f / %.2f / %.2f ms\n",
                tempo_cpu.front(), tempo_cpu[tempo_cpu.size() / 2], tempo_cpu.back());
    return 0;
}
