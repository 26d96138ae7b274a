// How far the position the sound output reports as heard (what the lyric
// clock stands on) is from what the sound server's sink has really taken,
// as its monitor shows it. A stream of silence with a click every second
// plays through the real output; every 5 ms the program's heard position is
// read, while a recorder on the default monitor notes when each piece of
// sound arrives. Each click found in the recording ties recording and stream
// frames together, so an underrun shows as well as an error.
//
//   bench_sdl_heard_position [rate] [seconds] [piece]   (44000 Hz, 20 s, 2048 frames)
//   bench_sdl_heard_position record FILE.raw FILE.times [rate] [piece]
//
// Needs a PulseAudio or PipeWire server (PULSE_SERVER). The second form only
// records the monitor (mono, signed 16-bit) until SIGTERM, writing beside the
// samples one line per piece: the wall-clock time it arrived in ns (as
// `date +%s%N`) and the frames recorded up to its end; bench/record_timing.sh
// uses it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "monitor_record.h"
#include "platform/audio.h"
#include "platform/sdl/sdl_machine.h"

namespace {

using Clock = std::chrono::system_clock;

// The program's heard position is read this often.
constexpr int READ_MS = 5;
// The recorder's pieces, by default 2048 frames: it must not make a
// PipeWire server run its graph in smaller quanta than it does for the
// player alone (it would if it asked for 5 ms). When each piece arrives tells
// how far the sink has got: the promptest of them is taken. The monitor is
// only as exact as the sink's own blocks: PulseAudio's null sink hands the
// monitor each block as it renders it, up to a piece ahead of its time, so
// there small pieces are the exact measure.
int piece_frames = 2048;
constexpr int CLICK = 20000;  // a click's samples
constexpr int CLICK_FRAMES = 8;

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

struct Recorder {
    std::thread thread;
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<int16_t> samples;
    std::vector<std::pair<int64_t, int64_t>> pieces;  // arrival ns, frames up to its end
    std::string error;
};

void record(Recorder* r, int rate) {
    pa_simple* s = bench_open_monitor(rate, piece_frames, &r->error);
    if (!s) return;
    int err = 0;
    std::vector<int16_t> buf(static_cast<size_t>(std::max(piece_frames / 8, 32)));
    while (!r->stop.load()) {
        if (pa_simple_read(s, buf.data(), buf.size() * 2, &err) < 0) break;
        int64_t at = now_ns();
        std::lock_guard<std::mutex> g(r->lock);
        r->samples.insert(r->samples.end(), buf.begin(), buf.end());
        r->pieces.emplace_back(at, static_cast<int64_t>(r->samples.size()));
    }
    pa_simple_free(s);
}

// Recording frames the sink had taken at time t: from the piece that came
// soonest after its sound (a piece is never early, often late), run on at
// the rate. Pieces within half a second either side count.
double monitor_frames_at(const Recorder& r, int64_t t, int rate) {
    double best = -1;
    for (const auto& [at, frames] : r.pieces) {
        if (std::llabs(at - t) > 500'000'000) continue;
        best =
            std::max(best, static_cast<double>(frames) - static_cast<double>(at - t) * rate / 1e9);
    }
    return best;
}

struct Source {
    int rate = 0;
    int64_t frame = 0;
};

// Silence with a click at the start of every second but the first.
void render_clicks(void* user, int16_t* out, int frames) {
    auto* s = static_cast<Source*>(user);
    for (int i = 0; i < frames; ++i, ++s->frame) {
        int64_t in_second = s->frame % s->rate;
        out[i] = s->frame >= s->rate && in_second < CLICK_FRAMES ? CLICK : 0;
    }
}

std::atomic<bool> stop_recording{false};

int record_only(const char* raw, const char* times, int rate) {
    std::signal(SIGTERM, [](int) { stop_recording.store(true); });
    std::signal(SIGINT, [](int) { stop_recording.store(true); });
    Recorder r;
    r.thread = std::thread(&record, &r, rate);
    while (!stop_recording.load() && r.error.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    r.stop.store(true);
    r.thread.join();
    if (!r.error.empty()) {
        std::fprintf(stderr, "no recording: %s\n", r.error.c_str());
        return 1;
    }
    FILE* f = std::fopen(raw, "wb");
    FILE* t = std::fopen(times, "w");
    if (!f || !t) return 1;
    std::fwrite(r.samples.data(), sizeof(int16_t), r.samples.size(), f);
    for (const auto& [at, frames] : r.pieces)
        std::fprintf(t, "%lld %lld\n", static_cast<long long>(at), static_cast<long long>(frames));
    std::fclose(f);
    std::fclose(t);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "record") {
        if (argc > 5) piece_frames = std::max(std::atoi(argv[5]), 32);
        return record_only(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 44000);
    }
    int rate = argc > 1 ? std::atoi(argv[1]) : 44000;
    int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
    if (argc > 3) piece_frames = std::max(std::atoi(argv[3]), 32);
    Recorder r;
    r.thread = std::thread(&record, &r, rate);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Source source{rate, 0};
    sdl_timer_start();
    if (audio_open(rate, 1, AudioSource{&render_clicks, nullptr, nullptr, &source}) != 0) return 1;
    if (!audio_takes_back()) std::printf("warning: not on a sound server's stream\n");
    std::vector<std::pair<int64_t, int64_t>> reads;  // when, heard stream frames
    auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        reads.emplace_back(now_ns(), audio_heard_frames());
        std::this_thread::sleep_for(std::chrono::milliseconds(READ_MS));
    }
    audio_close();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    r.stop.store(true);
    r.thread.join();
    if (!r.error.empty()) {
        std::fprintf(stderr, "no recording: %s\n", r.error.c_str());
        return 1;
    }
    // The clicks: recording frame of each, in order; click k is stream frame (k + 1) * rate.
    std::vector<int64_t> clicks;
    for (size_t i = 0; i < r.samples.size(); ++i) {
        if (r.samples[i] > CLICK / 2 &&
            (clicks.empty() || static_cast<int64_t>(i) - clicks.back() > rate / 2))
            clicks.push_back(static_cast<int64_t>(i));
    }
    if (clicks.size() < 3) {
        std::fprintf(stderr, "only %zu clicks recorded\n", clicks.size());
        return 1;
    }
    int uneven = 0;
    for (size_t k = 1; k < clicks.size(); ++k)
        if (std::llabs(clicks[k] - clicks[k - 1] - rate) > 2) ++uneven;
    // Errors (program minus monitor, ms) from the stream's start on.
    std::vector<double> errors;
    for (const auto& [at, heard] : reads) {
        double m = monitor_frames_at(r, at, rate);
        if (m < 0) continue;
        // The click before the recorded position ties the two counts (the
        // first one also the second before it: the stream's start, when
        // nothing of it can have been heard yet).
        size_t k = 0;
        while (k + 1 < clicks.size() && clicks[k + 1] <= m) ++k;
        double stream =
            std::max(m - static_cast<double>(clicks[k]) + static_cast<double>(k + 1) * rate, 0.0);
        errors.push_back((static_cast<double>(heard) - stream) * 1000.0 / rate);
    }
    if (errors.empty()) {
        std::fprintf(stderr, "no reading overlaps the recording\n");
        return 1;
    }
    double sum = 0;
    int outside = 0;
    for (double e : errors) sum += e, outside += std::fabs(e) > 55.0;
    auto sorted = errors;
    std::sort(sorted.begin(), sorted.end());
    auto pct = [&](double p) { return sorted[static_cast<size_t>(p * (sorted.size() - 1))]; };
    std::printf(
        "heard position minus the monitor's, %zu readings over %d s at %d Hz: min %+.1f, "
        "5%% %+.1f, mean %+.1f, 95%% %+.1f, max %+.1f ms; %d beyond a tick (55 ms); "
        "%zu clicks, %d not a second apart (underruns); monitor in pieces of %d frames\n",
        errors.size(), seconds, rate, sorted.front(), pct(0.05), sum / errors.size(), pct(0.95),
        sorted.back(), outside, clicks.size(), uneven, piece_frames);
    return 0;
}
