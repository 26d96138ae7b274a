// The silent sink: takes the player's samples at the pace a device would,
// so the song and the lyric clock it feeds run on in real time when no
// sound output can be had, or when the sound server goes away mid-song.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

#include "platform/sdl/sdl_audio.h"

namespace {

using Clock = std::chrono::steady_clock;

// About 25 ms a buffer; the pace, not the size, is what matters here.
constexpr int BUFFER_MS = 25;

struct Sink {
    std::thread thread;
    // Set before the thread starts, which asks it at once (its first render
    // reads the clock): the thread object itself is assigned only after.
    std::atomic<bool> running{false};
    std::mutex control;
    std::condition_variable cv;
    bool stop = false;
    int buffer_frames = 0;
    // When the last buffer was taken; the part real time has not used up
    // counts as queued.
    std::atomic<int64_t> last_fill_ns{0};
};
Sink sink;

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

void run() {
    const AudioFormat& f = audio_format();
    std::vector<int16_t> buffer(static_cast<size_t>(sink.buffer_frames) * f.channels);
    // Deadlines from the buffer count, so the pace holds over a long song.
    Clock::time_point start = Clock::now();
    int64_t n = 0;
    std::unique_lock<std::mutex> control(sink.control);
    while (!sink.stop) {
        control.unlock();
        {
            std::lock_guard<std::mutex> lock(audio_render_mutex());
            sink.last_fill_ns.store(now_ns());
            audio_fill(buffer.data(), sink.buffer_frames);
        }
        ++n;
        control.lock();
        auto deadline =
            start + std::chrono::nanoseconds(n * sink.buffer_frames * 1'000'000'000LL / f.rate);
        // Far behind (the machine was suspended): start over rather than
        // render a burst.
        if (Clock::now() - deadline > std::chrono::milliseconds(200)) {
            start = Clock::now();
            n = 0;
            continue;
        }
        sink.cv.wait_until(control, deadline, [] { return sink.stop; });
    }
}

}  // namespace

void sink_start() {
    if (sink.thread.joinable()) return;
    sink.buffer_frames = std::max(audio_format().rate * BUFFER_MS / 1000, 1);
    sink.last_fill_ns.store(now_ns());
    sink.stop = false;
    sink.running.store(true);
    sink.thread = std::thread(&run);
}

void sink_stop() {
    if (!sink.thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(sink.control);
        sink.stop = true;
    }
    sink.cv.notify_all();
    sink.thread.join();
    sink.running.store(false);
}

bool sink_is_running() {
    return sink.running.load();
}

int sink_queued_frames() {
    int64_t elapsed = now_ns() - sink.last_fill_ns.load();
    int64_t heard = elapsed * audio_format().rate / 1'000'000'000LL;
    int64_t left = sink.buffer_frames - heard;
    return left > 0 ? static_cast<int>(left) : 0;
}
