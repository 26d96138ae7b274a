// The microphone as a PulseAudio record stream on the playback stream's own
// connection and main loop (PipeWire answers through its PulseAudio layer
// the same way): the server's default source, mono floats, fragments of
// 40 ms. Each fragment's capture time comes from the stream's latency, which
// the server keeps up to date: the first sample not yet read was captured
// that long ago. Should the server go away, the stream is lost with the
// playback's; the song plays on and the microphone says why it stopped.
#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "platform/mic.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_pulse.h"

namespace {

// Every fragment is a wake of the loop's thread and of the server's (on
// PipeWire a short one shortens the whole graph's cycle). The detector makes
// an estimate every 10 ms whatever the size, and the lane moves in steps of
// about 90 ms: 40 ms costs a quarter of the wakes of 10 ms and delays the
// voice on the lane by less than a step.
constexpr pa_usec_t FRAGMENT_USEC = 40'000;

struct Mic {
    pa_stream* stream = nullptr;  // under the loop's lock
    pa_sample_spec spec{};
    MicFragment fragment = nullptr;
    void* user = nullptr;
    std::atomic<bool> open{false};
    std::mutex error_lock;
    std::string error;
};
Mic mic;

void set_error(const std::string& why) {
    std::lock_guard<std::mutex> lock(mic.error_lock);
    mic.error = why;
}

// The server's own words for what went wrong ("No such entity" when there
// is no source).
std::string server_error() {
    pa_context* c = pulse_context();
    return pa_strerror(c ? pa_context_errno(c) : PA_ERR_UNKNOWN);
}

// The loop's thread, its lock held: everything readable, fragment by
// fragment as the server gave it.
void on_readable(pa_stream* s, size_t, void*) {
    if (!mic.open.load()) return;
    pa_usec_t latency = 0;
    int negative = 0;
    bool timed = pa_stream_get_latency(s, &latency, &negative) == 0;
    int64_t capture = mic_clock_ns();
    if (timed) capture -= (negative ? -1 : 1) * static_cast<int64_t>(latency) * 1000;
    for (;;) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
        int frames = static_cast<int>(bytes / sizeof(float));
        // A hole (data lost on the server's side) is time passing unheard.
        if (data && frames > 0) mic.fragment(mic.user, static_cast<const float*>(data), frames, capture);
        capture += static_cast<int64_t>(frames) * 1'000'000'000LL / mic.spec.rate;
        pa_stream_drop(s);
    }
}

void on_state(pa_stream* s, void*) {
    // The reason first: whoever sees the stream closed reads it.
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s)) && mic.open.load()) {
        set_error("the sound server went away");
        mic.open.store(false);
    }
    pa_threaded_mainloop* loop = pulse_loop();
    if (loop) pa_threaded_mainloop_signal(loop, 0);
}

// Loop lock held.
void release_stream() {
    mic.open.store(false);
    if (!mic.stream) return;
    pa_stream_set_read_callback(mic.stream, nullptr, nullptr);
    pa_stream_set_state_callback(mic.stream, nullptr, nullptr);
    pa_stream_disconnect(mic.stream);
    pa_stream_unref(mic.stream);
    mic.stream = nullptr;
}

bool connect(int rate) {
    pa_context* context = pulse_context();
    mic.spec.format = PA_SAMPLE_FLOAT32NE;
    mic.spec.rate = static_cast<uint32_t>(rate);
    mic.spec.channels = 1;
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "production");
    mic.stream = pa_stream_new_with_proplist(context, "Singing", &mic.spec, nullptr, props);
    pa_proplist_free(props);
    if (!mic.stream) {
        set_error(server_error());
        return false;
    }
    pa_stream_set_state_callback(mic.stream, &on_state, nullptr);
    pa_stream_set_read_callback(mic.stream, &on_readable, nullptr);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(FRAGMENT_USEC, &mic.spec));
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_record(mic.stream, nullptr, &attr, flags) < 0) {
        set_error(server_error());
        return false;
    }
    bool ready = pulse_wait_for([] { return pa_stream_get_state(mic.stream) == PA_STREAM_READY; },
                                [] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(mic.stream)); });
    if (!ready) set_error(server_error());
    return ready;
}

}  // namespace

bool mic_open(int rate, MicFragment fragment, void* user) {
    mic_close();
    set_error("");
    if (rate <= 0 || !fragment) {
        set_error("bad arguments");
        return false;
    }
    pa_threaded_mainloop* loop = pulse_loop();
    if (!loop) {
        set_error("the sound does not go through a sound server");
        return false;
    }
    pa_threaded_mainloop_lock(loop);
    mic.fragment = fragment;
    mic.user = user;
    // Open before the stream can call back; it only calls under this lock.
    mic.open.store(true);
    bool ok = connect(rate);
    if (!ok) release_stream();
    pa_threaded_mainloop_unlock(loop);
    return ok;
}

void mic_close() {
    pa_threaded_mainloop* loop = pulse_loop();
    if (!loop) {
        // The connection went, and the stream with it (pulse_mic_release).
        mic.open.store(false);
        return;
    }
    pa_threaded_mainloop_lock(loop);
    release_stream();
    pa_threaded_mainloop_unlock(loop);
}

void pulse_mic_release() {
    release_stream();
}

bool mic_is_open() {
    return mic.open.load();
}

const char* mic_error() {
    // The text stays valid until the next open: only an open or a loss
    // writes it, and a loss comes once per open.
    std::lock_guard<std::mutex> lock(mic.error_lock);
    return mic.error.c_str();
}

int64_t mic_clock_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
