// The sound output: an SDL audio device with small buffers, so that what
// the player renders is heard a few tens of milliseconds later. When no
// device can be had, a silent sink takes the samples at the pace a device
// would, so the player (and the lyric clock it feeds) runs on in real time.
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/sdl/sdl_machine.h"

namespace {

using Clock = std::chrono::steady_clock;

// About 25 ms of sound per buffer: short enough for the lyrics to follow
// the music closely, long enough not to underrun on a loaded desktop.
constexpr int BUFFER_MS = 25;
constexpr int MIN_BUFFER_FRAMES = 64;
constexpr int MAX_RATE = 192000;

struct Audio {
    std::atomic<bool> open{false};
    AudioRender render = nullptr;
    void* user = nullptr;
    int rate = 0;
    int channels = 0;
    int buffer_frames = 0;
    // Device
    bool subsystem = false;
    SDL_AudioDeviceID device = 0;
    // Silent sink
    std::thread sink;
    std::mutex sink_render_mutex;  // the sink's stand-in for the device lock
    std::mutex sink_control_mutex;
    std::condition_variable sink_cv;
    bool sink_stop = false;
    bool warned = false;
    // When the last buffer was handed over, and how long it was.
    std::atomic<int64_t> last_fill_ns{0};
    std::atomic<int> last_fill_frames{0};
};
Audio audio;

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// The largest power of two not above BUFFER_MS of sound.
int buffer_frames_for(int rate) {
    int want = rate * BUFFER_MS / 1000;
    int frames = MIN_BUFFER_FRAMES;
    while (frames * 2 <= want) frames *= 2;
    return frames;
}

void fill(int16_t* out, int frames) {
    std::memset(out, 0, static_cast<size_t>(frames) * audio.channels * sizeof(int16_t));
    audio.render(audio.user, out, frames);
    audio.last_fill_frames.store(frames);
    audio.last_fill_ns.store(now_ns());
}

void device_callback(void*, Uint8* stream, int len) {
    int frames = len / static_cast<int>(audio.channels * sizeof(int16_t));
    fill(reinterpret_cast<int16_t*>(stream), frames);
}

void sink_thread() {
    std::vector<int16_t> buffer(static_cast<size_t>(audio.buffer_frames) * audio.channels);
    // Deadlines from the buffer count, so the pace holds over a long song.
    Clock::time_point start = Clock::now();
    int64_t n = 0;
    std::unique_lock<std::mutex> control(audio.sink_control_mutex);
    while (!audio.sink_stop) {
        control.unlock();
        {
            std::lock_guard<std::mutex> lock(audio.sink_render_mutex);
            fill(buffer.data(), audio.buffer_frames);
        }
        ++n;
        control.lock();
        auto deadline = start + std::chrono::nanoseconds(n * audio.buffer_frames * 1'000'000'000LL /
                                                         audio.rate);
        // Far behind (the machine was suspended): start over rather than
        // render a burst.
        if (Clock::now() - deadline > std::chrono::milliseconds(200)) {
            start = Clock::now();
            n = 0;
            continue;
        }
        audio.sink_cv.wait_until(control, deadline, [] { return audio.sink_stop; });
    }
}

int open_device() {
    if (!audio.subsystem) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return -1;
        audio.subsystem = true;
        sdl_register_shutdown();
    }
    SDL_AudioSpec want{};
    want.freq = audio.rate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(audio.channels);
    want.samples = static_cast<Uint16>(audio.buffer_frames);
    want.callback = &device_callback;
    SDL_AudioSpec have{};
    // SDL converts to whatever the hardware takes; the player keeps its rate.
    audio.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio.device == 0) return -1;
    SDL_PauseAudioDevice(audio.device, 0);
    return 0;
}

void start_sink() {
    if (!audio.warned) {
        audio.warned = true;
        std::fprintf(stderr, "Cantovo: no audio device (%s); the music plays silently\n",
                     SDL_GetError());
    }
    audio.sink_stop = false;
    audio.sink = std::thread(&sink_thread);
}

}  // namespace

int audio_open(int rate, int channels, AudioRender render, void* user) {
    if (rate <= 0 || rate > MAX_RATE || (channels != 1 && channels != 2) || !render) return -1;
    audio_close();
    audio.rate = rate;
    audio.channels = channels;
    audio.render = render;
    audio.user = user;
    audio.buffer_frames = buffer_frames_for(rate);
    audio.last_fill_frames.store(0);
    // Marked open before the stream starts: from its first buffer on, the
    // stream feeds the timer and the timer thread keeps quiet.
    audio.open.store(true);
    if (open_device() != 0) start_sink();
    return 0;
}

void audio_close() {
    if (!audio.open.load()) return;
    if (audio.device != 0) {
        SDL_CloseAudioDevice(audio.device);  // waits for a running callback
        audio.device = 0;
    }
    if (audio.sink.joinable()) {
        {
            std::lock_guard<std::mutex> lock(audio.sink_control_mutex);
            audio.sink_stop = true;
        }
        audio.sink_cv.notify_all();
        audio.sink.join();
    }
    audio.render = nullptr;
    audio.open.store(false);
}

bool audio_is_open() {
    return audio.open.load();
}

int audio_queued_frames() {
    if (!audio.open.load()) return 0;
    // The last buffer handed over plays from the moment it was taken; what
    // of it has not been heard yet is still queued.
    int64_t elapsed_ns = now_ns() - audio.last_fill_ns.load();
    int64_t heard = elapsed_ns * audio.rate / 1'000'000'000LL;
    int64_t left = audio.last_fill_frames.load() - heard;
    return left > 0 ? static_cast<int>(left) : 0;
}

void audio_lock() {
    if (audio.device != 0)
        SDL_LockAudioDevice(audio.device);
    else if (audio.sink.joinable())
        audio.sink_render_mutex.lock();
}

void audio_unlock() {
    if (audio.device != 0)
        SDL_UnlockAudioDevice(audio.device);
    else if (audio.sink.joinable())
        audio.sink_render_mutex.unlock();
}

void sdl_audio_shutdown() {
    audio_close();
    if (audio.subsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audio.subsystem = false;
    }
}
