// A PulseAudio stream (PipeWire desktops answer through their PulseAudio
// server). Its buffer is long, so that neither we nor the server wake more
// than a few times a second; what it holds but has not played is taken back
// and written again when the levels change, so controls stay quick. The
// server says how far playback has got, so the lyric clock follows the sound
// exactly. On PipeWire we ask it afresh ten times a second: libpulse's own
// updates come only every 1.5 s and between them it interpolates, which
// there (playing in quanta of up to 2048 frames) strays by more than a tick.
// PulseAudio's own answers interpolate to within a few ms, and asking ten
// times a second would cost it and us a third more CPU while a song plays.
// Should the server go away in the middle of a song, the silent sink takes
// over and the song goes on, unheard, in real time.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_pulse.h"

namespace {

// Total latency the stream asks for (the server's share included) and how
// much room must free up before the server asks for more: a second, topped
// up every 0.4 s, so the server and we wake a few times a second. A change
// of levels does not wait for it: what is queued is taken back and played
// again from this far ahead of what is heard (the server rewinds its sink).
constexpr uint64_t TARGET_USEC = 1'000'000;
constexpr uint64_t REQUEST_USEC = 400'000;
constexpr uint64_t TAKE_BACK_AHEAD_USEC = 25'000;
// A local server answers in milliseconds; one that does not within this
// time is taken as absent.
constexpr auto CONNECT_TIMEOUT = std::chrono::seconds(2);
// How often the stream asks a PipeWire server where playback is while it plays.
constexpr pa_usec_t TIMING_REFRESH_USEC = 100'000;

struct Pulse {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    pa_time_event* refresh = nullptr;  // the timing refresh, on the loop
    bool pipewire = false;              // the server is PipeWire's PulseAudio layer
    pa_sample_spec spec{};
    std::atomic<bool> open{false};
    // The server went away: the sink plays on, once.
    std::atomic<bool> lost{false};
    // Under the loop lock: lose_server reads it there.
    bool closing = false;
    // A take-back the player could not serve yet (its followers were busy).
    std::atomic<bool> take_back_pending{false};
    // The last playback position the server gave.
    std::atomic<int64_t> last_heard{0};
    std::string error;
};
Pulse pulse;

void set_error(const char* what) {
    int code = pulse.context ? pa_context_errno(pulse.context) : PA_ERR_UNKNOWN;
    pulse.error = std::string(what) + ": " + pa_strerror(code);
}

void on_writable(pa_stream* s, size_t bytes, void*) {
    size_t frame_bytes = pa_frame_size(&pulse.spec);
    while (bytes >= frame_bytes) {
        void* data = nullptr;
        size_t n = bytes;
        if (pa_stream_begin_write(s, &data, &n) < 0 || !data) return;
        n -= n % frame_bytes;
        if (n == 0) {
            pa_stream_cancel_write(s);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(audio_render_mutex());
            audio_fill(static_cast<int16_t*>(data), static_cast<int>(n / frame_bytes));
        }
        if (pa_stream_write(s, data, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        bytes -= n;
    }
}

// The server failed or quit while we played: say so once, and let the
// silent sink keep the song (and the lyric clock) going.
void lose_server(const char* what) {
    if (pulse.closing || pulse.lost.exchange(true)) return;
    set_error(what);
    std::fprintf(stderr, "Cantovo: the sound server went away (%s); the music goes on silently\n",
                 pulse.error.c_str());
    {
        // What the server held is lost unheard: the song goes on from where
        // it was heard, so the lyric clock runs on without a jump.
        std::lock_guard<std::mutex> render(audio_render_mutex());
        audio_rewind_source(pulse.last_heard.load());
    }
    sink_start();
}

// Loop thread: asks for the playback position now and again in a tenth of a
// second; the answer lands in the stream's timing info, which
// pa_stream_get_time interpolates from.
// Stops once the stream has failed: the server is gone, the sink plays on.
void on_refresh(pa_mainloop_api*, pa_time_event* e, const struct timeval*, void*) {
    if (!pulse.stream || pa_stream_get_state(pulse.stream) != PA_STREAM_READY) return;
    pa_operation* o = pa_stream_update_timing_info(pulse.stream, nullptr, nullptr);
    if (o) pa_operation_unref(o);
    pa_context_rttime_restart(pulse.context, e, pa_rtclock_now() + TIMING_REFRESH_USEC);
}

void on_context_state(pa_context* c, void*) {
    pa_context_state_t state = pa_context_get_state(c);
    if (pulse.open.load() && !PA_CONTEXT_IS_GOOD(state)) lose_server("connection");
    pa_threaded_mainloop_signal(pulse.loop, 0);
}

void on_stream_state(pa_stream* s, void*) {
    pa_stream_state_t state = pa_stream_get_state(s);
    if (pulse.open.load() && !PA_STREAM_IS_GOOD(state)) lose_server("stream");
    pa_threaded_mainloop_signal(pulse.loop, 0);
}

void on_server_info(pa_context*, const pa_server_info* info, void*) {
    // PipeWire's layer names itself "PulseAudio (on PipeWire 0.3.65)".
    pulse.pipewire = info && info->server_name && std::strstr(info->server_name, "PipeWire");
    pa_threaded_mainloop_signal(pulse.loop, 0);
}

// Notes whether the server is PipeWire's (lock held); a server that does not
// say is taken for PulseAudio.
void ask_which_server() {
    pulse.pipewire = false;
    pa_operation* o = pa_context_get_server_info(pulse.context, &on_server_info, nullptr);
    if (!o) return;
    pulse_wait_for([o] { return pa_operation_get_state(o) != PA_OPERATION_RUNNING; },
             [] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(pulse.context)); });
    pa_operation_unref(o);
}

bool connect_context() {
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Cantovo");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "cantovo");
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
    pulse.context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(pulse.loop), "Cantovo", props);
    pa_proplist_free(props);
    if (!pulse.context) return false;
    pa_context_set_state_callback(pulse.context, &on_context_state, nullptr);
    // Never start a server of our own: no server is no server.
    if (pa_context_connect(pulse.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        set_error("connect");
        return false;
    }
    bool ok = pulse_wait_for([] { return pa_context_get_state(pulse.context) == PA_CONTEXT_READY; },
                       [] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(pulse.context)); });
    if (!ok) {
        set_error("connect");
        return false;
    }
    ask_which_server();
    return true;
}

bool connect_stream(const AudioFormat& format) {
    pulse.spec.format = PA_SAMPLE_S16NE;
    pulse.spec.rate = static_cast<uint32_t>(format.rate);
    pulse.spec.channels = static_cast<uint8_t>(format.channels);
    pa_channel_map map;
    pa_channel_map_init_auto(&map, pulse.spec.channels, PA_CHANNEL_MAP_DEFAULT);
    pulse.stream = pa_stream_new(pulse.context, "Music", &pulse.spec, &map);
    if (!pulse.stream) {
        set_error("stream");
        return false;
    }
    pa_stream_set_state_callback(pulse.stream, &on_stream_state, nullptr);
    pa_stream_set_write_callback(pulse.stream, &on_writable, nullptr);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(TARGET_USEC, &pulse.spec));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(REQUEST_USEC, &pulse.spec));
    attr.fragsize = static_cast<uint32_t>(-1);
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(pulse.stream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        set_error("stream");
        return false;
    }
    bool ok = pulse_wait_for([] { return pa_stream_get_state(pulse.stream) == PA_STREAM_READY; },
                       [] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(pulse.stream)); });
    if (!ok) {
        set_error("stream");
        return false;
    }
    if (pulse.pipewire)
        pulse.refresh = pa_context_rttime_new(pulse.context, pa_rtclock_now() + TIMING_REFRESH_USEC,
                                              &on_refresh, nullptr);
    return true;
}

void release() {
    if (!pulse.loop) return;
    pa_threaded_mainloop_lock(pulse.loop);
    pulse.closing = true;
    // The microphone rides on this connection: it goes first.
    pulse_mic_release();
    if (pulse.refresh) {
        pa_threaded_mainloop_get_api(pulse.loop)->time_free(pulse.refresh);
        pulse.refresh = nullptr;
    }
    if (pulse.stream) {
        pa_stream_set_write_callback(pulse.stream, nullptr, nullptr);
        pa_stream_set_state_callback(pulse.stream, nullptr, nullptr);
        // Disconnecting drops what the server still holds: silence at once.
        pa_stream_disconnect(pulse.stream);
        pa_stream_unref(pulse.stream);
        pulse.stream = nullptr;
    }
    if (pulse.context) {
        pa_context_set_state_callback(pulse.context, nullptr, nullptr);
        pa_context_disconnect(pulse.context);
        pa_context_unref(pulse.context);
        pulse.context = nullptr;
    }
    pa_threaded_mainloop_unlock(pulse.loop);
    pa_threaded_mainloop_stop(pulse.loop);
    pa_threaded_mainloop_free(pulse.loop);
    pulse.loop = nullptr;
}

}  // namespace

bool pulse_wait_for(const std::function<bool()>& ready, const std::function<bool()>& failed) {
    auto deadline = std::chrono::steady_clock::now() + CONNECT_TIMEOUT;
    while (!ready()) {
        if (failed() || std::chrono::steady_clock::now() > deadline) return false;
        // Signalled on every state change; the short sleep bounds a server
        // that never answers.
        pa_threaded_mainloop_unlock(pulse.loop);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pa_threaded_mainloop_lock(pulse.loop);
    }
    return true;
}

pa_threaded_mainloop* pulse_loop() {
    return pulse_is_open() ? pulse.loop : nullptr;
}

pa_context* pulse_context() {
    return pulse_is_open() ? pulse.context : nullptr;
}

bool pulse_open(const AudioFormat& format) {
    pulse.open.store(false);
    pulse.lost.store(false);
    pulse.take_back_pending.store(false);
    pulse.last_heard.store(0);
    pulse.closing = false;
    pulse.error.clear();
    pulse.loop = pa_threaded_mainloop_new();
    if (!pulse.loop) {
        pulse.error = "no main loop";
        return false;
    }
    pa_threaded_mainloop_set_name(pulse.loop, "cantovo-sound");
    if (pa_threaded_mainloop_start(pulse.loop) < 0) {
        pa_threaded_mainloop_free(pulse.loop);
        pulse.loop = nullptr;
        pulse.error = "no main loop";
        return false;
    }
    pa_threaded_mainloop_lock(pulse.loop);
    bool ok = connect_context() && connect_stream(format);
    if (ok) pulse.open.store(true);
    pa_threaded_mainloop_unlock(pulse.loop);
    if (!ok) release();
    return ok;
}

void pulse_close() {
    release();
    pulse.open.store(false);
}

bool pulse_is_open() {
    return pulse.open.load() && !pulse.lost.load();
}

namespace {

// The loop's lock, unless this is the loop's own thread (a write callback),
// which holds it already.
class LoopLock {
  public:
    LoopLock() : outside_(!pa_threaded_mainloop_in_thread(pulse.loop)) {
        if (outside_) pa_threaded_mainloop_lock(pulse.loop);
    }
    ~LoopLock() {
        if (outside_) pa_threaded_mainloop_unlock(pulse.loop);
    }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

  private:
    bool outside_;
};

int64_t heard_locked() {
    // While the server does not play the stream (its sink still starting,
    // or run dry) nothing more is heard; libpulse would run the position on
    // from its last report all the same, and never take it back.
    const pa_timing_info* timing = pa_stream_get_timing_info(pulse.stream);
    if (timing && !timing->playing) return pulse.last_heard.load();
    pa_usec_t usec = 0;
    if (pa_stream_get_time(pulse.stream, &usec) < 0) return -1;
    int64_t heard = static_cast<int64_t>(usec * pulse.spec.rate / 1'000'000);
    pulse.last_heard.store(heard);
    return heard;
}

}  // namespace

int64_t pulse_heard_frames() {
    if (!pulse_is_open()) return -1;
    LoopLock lock;
    return heard_locked();
}

void pulse_take_back() {
    if (!pulse_is_open()) return;
    LoopLock lock;
    int64_t heard = std::max<int64_t>(heard_locked(), 0);
    int64_t from = heard + static_cast<int64_t>(TAKE_BACK_AHEAD_USEC * pulse.spec.rate / 1'000'000);
    std::lock_guard<std::mutex> render(audio_render_mutex());
    int64_t end = audio_rendered_frames();
    int64_t back = audio_rewind_source(from);
    pulse.take_back_pending.store(back < 0);
    if (back < 0 || back >= end) return;
    // The same stretch again, rendered now, written over the old one.
    int frames = static_cast<int>(end - back);
    std::vector<int16_t> again(static_cast<size_t>(frames) * pulse.spec.channels);
    audio_fill(again.data(), frames);
    size_t frame_bytes = pa_frame_size(&pulse.spec);
    pa_stream_write(pulse.stream, again.data(), again.size() * sizeof(int16_t), nullptr,
                    back * static_cast<int64_t>(frame_bytes), PA_SEEK_ABSOLUTE);
}

void pulse_retry_take_back() {
    if (pulse.take_back_pending.load()) pulse_take_back();
}
