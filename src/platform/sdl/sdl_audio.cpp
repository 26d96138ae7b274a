// The sound output. Where a PulseAudio (or PipeWire) server answers, its
// stream, sized for few wake-ups and what is heard within 100 ms of what is
// rendered; otherwise SDL's audio device (also whenever the user names an
// SDL audio driver, as the tests' disk capture does); with neither, a silent
// sink at real-time pace. The timer's thread calls the player's clock about
// once a tick while the stream is open.
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/audio.h"
#include "platform/pit.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_machine.h"

namespace {

using Clock = std::chrono::steady_clock;

// SDL's device: about 25 ms of sound per buffer, short enough for the
// lyrics to follow the music closely, long enough not to underrun.
constexpr int SDL_BUFFER_MS = 25;
constexpr int SDL_MIN_BUFFER_FRAMES = 64;
constexpr int MAX_RATE = 192000;

enum class Output { NONE, PULSE, SDL_DEVICE, SINK };

struct Audio {
    std::atomic<bool> open{false};
    // Set once the stream is chosen, after open: the timer thread may read
    // it in between.
    std::atomic<Output> output{Output::NONE};
    AudioFormat format;
    AudioSource source;
    std::mutex render_mutex;
    // The timer's clock call runs under this; closing waits for it.
    std::mutex clock_mutex;
    std::atomic<int64_t> rendered{0};
    // SDL's device
    bool subsystem = false;
    SDL_AudioDeviceID device = 0;
    int buffer_frames = 0;
    std::atomic<int64_t> last_fill_ns{0};
    std::atomic<int> last_fill_frames{0};
    bool warned = false;
};
Audio audio;

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// The largest power of two not above SDL_BUFFER_MS of sound.
int sdl_buffer_frames(int rate) {
    int want = rate * SDL_BUFFER_MS / 1000;
    int frames = SDL_MIN_BUFFER_FRAMES;
    while (frames * 2 <= want) frames *= 2;
    return frames;
}

void device_callback(void*, Uint8* stream, int len) {
    int frames = len / static_cast<int>(audio.format.channels * sizeof(int16_t));
    audio.last_fill_frames.store(frames);
    audio.last_fill_ns.store(now_ns());
    audio_fill(reinterpret_cast<int16_t*>(stream), frames);
}

// ALSA's library prints every step of a device it cannot open on standard
// error (eight lines for a machine with no sound card), on top of the one
// line the player gives; its handler is made silent before SDL loads it.
// SDL opens the same library, so the handler set here is the one it meets.
void quiet_alsa_handler(const char*, int, const char*, int, const char*, ...) {}

void quiet_alsa() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa) return;  // no ALSA here: SDL will not use it either
    auto set_handler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set_handler) set_handler(&quiet_alsa_handler);
    // Kept loaded: the handler must stay set for the run.
}

bool open_sdl_device() {
    if (!audio.subsystem) {
        quiet_alsa();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        audio.subsystem = true;
        sdl_register_shutdown();
    }
    audio.buffer_frames = sdl_buffer_frames(audio.format.rate);
    SDL_AudioSpec want{};
    want.freq = audio.format.rate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(audio.format.channels);
    want.samples = static_cast<Uint16>(audio.buffer_frames);
    want.callback = &device_callback;
    SDL_AudioSpec have{};
    // SDL converts to whatever the hardware takes; the player keeps its rate.
    audio.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio.device == 0) return false;
    SDL_PauseAudioDevice(audio.device, 0);
    return true;
}

// The user (or a test) asked SDL for a driver by name: honour it.
bool sdl_driver_asked() {
    const char* asked = SDL_getenv("SDL_AUDIODRIVER");
    return asked && *asked;
}

void start_sink(const char* why) {
    if (!audio.warned) {
        audio.warned = true;
        std::fprintf(stderr, "Cantovo: no audio device (%s); the music plays silently\n", why);
    }
    sink_start();
    audio.output = Output::SINK;
}

}  // namespace

const AudioFormat& audio_format() {
    return audio.format;
}

std::mutex& audio_render_mutex() {
    return audio.render_mutex;
}

void audio_fill(int16_t* out, int frames) {
    std::memset(out, 0, static_cast<size_t>(frames) * audio.format.channels * sizeof(int16_t));
    audio.rendered.fetch_add(frames);
    audio.source.render(audio.source.user, out, frames);
}

int64_t audio_rewind_source(int64_t from) {
    if (!audio.source.rewind) return -1;
    int64_t back = audio.source.rewind(audio.source.user, from);
    if (back >= 0) audio.rendered.store(back);
    return back;
}

int64_t audio_rendered_frames() {
    return audio.rendered.load();
}

int audio_open(int rate, int channels, const AudioSource& source) {
    if (rate <= 0 || rate > MAX_RATE || (channels != 1 && channels != 2) || !source.render) return -1;
    audio_close();
    audio.format = AudioFormat{rate, channels};
    audio.source = source;
    audio.rendered.store(0);
    audio.last_fill_frames.store(0);
    // Marked open before the stream starts: from its first buffer on, the
    // stream feeds the timer and the timer thread only calls the clock,
    // which it must now do whatever the main line waits for.
    audio.open.store(true);
    sdl_timer_nudge();
    if (!sdl_driver_asked() && pulse_open(audio.format)) {
        audio.output = Output::PULSE;
    } else if (open_sdl_device()) {
        audio.output = Output::SDL_DEVICE;
    } else {
        start_sink(SDL_GetError());
    }
    return 0;
}

void audio_close() {
    if (!audio.open.load()) return;
    {
        std::lock_guard<std::mutex> lock(audio.clock_mutex);
        audio.open.store(false);
    }
    if (audio.device != 0) {
        SDL_CloseAudioDevice(audio.device);  // waits for a running callback
        audio.device = 0;
    }
    // The stream first: it is what could still start the sink.
    pulse_close();
    sink_stop();
    audio.output = Output::NONE;
    audio.source = AudioSource{};
}

bool audio_is_open() {
    return audio.open.load();
}

void sdl_audio_clock_tick() {
    std::lock_guard<std::mutex> lock(audio.clock_mutex);
    if (!audio.open.load()) return;
    if (audio.output.load() == Output::PULSE) pulse_retry_take_back();
    if (audio.source.clock) audio.source.clock(audio.source.user);
}

int64_t sdl_audio_ns_to_next_tick() {
    std::lock_guard<std::mutex> lock(audio.clock_mutex);
    const int64_t rate = audio.format.rate;
    constexpr int64_t TICK_NS = PIT_DIVISOR * 1'000'000'000LL / PIT_CLOCK;
    if (!audio.open.load() || rate <= 0) return TICK_NS;
    int64_t heard = audio_heard_frames();
    int64_t next = heard * PIT_CLOCK / (PIT_DIVISOR * rate) + 1;
    int64_t frame = (next * PIT_DIVISOR * rate + PIT_CLOCK - 1) / PIT_CLOCK;
    // A millisecond over, so that the position read then has passed the
    // frame (and a position that stands a moment, as libpulse's does when a
    // fresh report puts it back, costs a few wake-ups, not a spin); never
    // more than a tick, as the position can stand still for long (the
    // stream starting, the server stalled).
    int64_t ns = (frame - heard) * 1'000'000'000LL / rate + 1'000'000;
    return std::min(ns, TICK_NS);
}

int64_t audio_heard_frames() {
    if (!audio.open.load()) return 0;
    int64_t rendered = audio.rendered.load();
    if (pulse_is_open()) {
        // Until the server says how far it got, nothing is heard yet.
        int64_t heard = pulse_heard_frames();
        return heard < 0 ? 0 : std::min(heard, rendered);
    }
    int64_t queued;
    if (sink_is_running()) {
        queued = sink_queued_frames();
    } else if (audio.output.load() != Output::SDL_DEVICE) {
        // The output is still being chosen: a server's stream fills its
        // whole second before it counts as open, none of it heard yet.
        return 0;
    } else {
        // SDL's device: the last buffer handed over plays from the moment
        // it was taken; what of it has not been heard yet is still queued.
        int64_t elapsed_ns = now_ns() - audio.last_fill_ns.load();
        int64_t played = elapsed_ns * audio.format.rate / 1'000'000'000LL;
        queued = std::max<int64_t>(audio.last_fill_frames.load() - played, 0);
    }
    return std::max<int64_t>(rendered - queued, 0);
}

bool audio_takes_back() {
    return audio.open.load() && audio.output.load() == Output::PULSE && pulse_is_open();
}

void audio_take_back() {
    if (audio_takes_back()) pulse_take_back();
}

void audio_lock() {
    if (audio.device != 0)
        SDL_LockAudioDevice(audio.device);
    else
        audio.render_mutex.lock();
}

void audio_unlock() {
    if (audio.device != 0)
        SDL_UnlockAudioDevice(audio.device);
    else
        audio.render_mutex.unlock();
}

void sdl_audio_shutdown() {
    audio_close();
    if (audio.subsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audio.subsystem = false;
    }
}
