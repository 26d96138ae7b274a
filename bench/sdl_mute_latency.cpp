// How soon a change of levels and Stop are heard, on the real machine's
// sound output: a module whose fourth channel holds one steady tone plays;
// the channel is muted and unmuted again and again through the player's own
// mod_set_volumes (what a click on "Track 1" does once the program acts on
// it), then the song is stopped. A recorder on the sound server's monitor
// notes when the tone goes and comes back.
//
//   bench_sdl_mute_latency [rate] [runs]        (default 22050 Hz, 10 runs)
//
// Needs a PulseAudio server (PULSE_SERVER, as bench/side_by_side.sh sets
// it). Prints the output used and, for mute, unmute and stop, the delay from
// the call to the first 5 ms the recorder hears it: minimum, median, maximum.
#include <pulse/error.h>
#include <pulse/simple.h>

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

#include "app/mod_player.h"
#include "mod_writer.h"
#include "platform/audio.h"
#include "platform/sdl/sdl_machine.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int FRAGMENT_MS = 5;
constexpr int QUIET = 40;  // a fragment this quiet is silence

// Channel 4 alone, one looped sine note on the first row, 60 patterns at
// speed 1: over a minute of a steady tone.
ModSong tone_song() {
    ModSong song;
    song.title = "steady tone";
    ModSample sine;
    sine.name = "sine";
    for (int i = 0; i < 32; ++i)
        sine.data.push_back(static_cast<int8_t>(std::lround(100.0 * std::sin(2.0 * M_PI * i / 32))));
    sine.volume = 64;
    sine.loop_start = 0;
    sine.loop_length = 32;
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

struct Recorder {
    std::thread thread;
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<std::pair<Clock::time_point, int>> fragments;  // when read, peak
    std::string error;
};

void record(Recorder* r, int rate) {
    pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<uint32_t>(rate), 1};
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(rate * FRAGMENT_MS / 1000 * 2);
    int err = 0;
    pa_simple* s = pa_simple_new(nullptr, "cantovo-bench", PA_STREAM_RECORD, "@DEFAULT_MONITOR@",
                                 "monitor", &spec, nullptr, &attr, &err);
    if (!s) {
        r->error = pa_strerror(err);
        return;
    }
    std::vector<int16_t> buf(static_cast<size_t>(rate * FRAGMENT_MS / 1000));
    while (!r->stop.load()) {
        if (pa_simple_read(s, buf.data(), buf.size() * 2, &err) < 0) break;
        int peak = 0;
        for (int16_t v : buf) peak = std::max(peak, std::abs(static_cast<int>(v)));
        std::lock_guard<std::mutex> g(r->lock);
        r->fragments.emplace_back(Clock::now(), peak);
    }
    pa_simple_free(s);
}

// Milliseconds from t0 until the recorder heard what loud says (sound or
// silence) for three fragments in a row; -1 when not within the limit.
double heard_after(Recorder* r, Clock::time_point t0, bool loud, int limit_ms = 3000) {
    auto deadline = t0 + std::chrono::milliseconds(limit_ms);
    while (Clock::now() < deadline) {
        {
            std::lock_guard<std::mutex> g(r->lock);
            int run = 0;
            Clock::time_point first{};
            for (const auto& [when, peak] : r->fragments) {
                if (when < t0) continue;
                if ((peak > QUIET) != loud) {
                    run = 0;
                    continue;
                }
                if (run++ == 0) first = when;
                // A fragment read at `when` holds the 5 ms before it.
                if (run == 3)
                    return std::chrono::duration<double, std::milli>(first - t0).count() - FRAGMENT_MS;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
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
    if (heard_after(&recorder, Clock::now(), true, 10000) < 0) {
        int peak = 0;
        size_t fragments = 0;
        {
            std::lock_guard<std::mutex> g(recorder.lock);
            fragments = recorder.fragments.size();
            for (const auto& f : recorder.fragments) peak = std::max(peak, f.second);
        }
        std::fprintf(stderr, "%zu fragments recorded, loudest %d\n", fragments, peak);
        return fail("the tone is not heard on the monitor");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    std::vector<double> mutes, unmutes;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        mod_set_volumes(0, 255, 255, 255);
        mutes.push_back(heard_after(&recorder, t0, false));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        t0 = Clock::now();
        mod_set_volumes(255, 255, 255, 255);
        unmutes.push_back(heard_after(&recorder, t0, true));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    auto t0 = Clock::now();
    mod_stop();
    std::vector<double> stops{heard_after(&recorder, t0, false)};
    recorder.stop.store(true);
    recorder.thread.join();
    report("mute", mutes);
    report("unmute", unmutes);
    report("stop", stops);
    return 0;
}
