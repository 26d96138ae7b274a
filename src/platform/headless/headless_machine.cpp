// The headless machine. Time is virtual: each idle call is one timer tick,
// delivered as the real machine would deliver it (through the installed
// vector, or through the audio stream while a player has taken the timer).

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "platform/audio.h"
#include "platform/common/backend.h"
#include "platform/common/kbd_buffer.h"
#include "platform/dos.h"
#include "platform/headless/headless.h"
#include "platform/idle.h"
#include "platform/kbd.h"
#include "platform/mic.h"
#include "platform/mouse.h"
#include "platform/pit.h"
#include "platform/vga.h"

namespace {

struct Machine {
    std::string out;
    std::string in;
    size_t in_pos = 0;
    int clears = 0;
    int16_t mouse_x = 0, mouse_y = 0;
    uint16_t buttons = 0;
    bool mouse_present = true;
    bool window_available = true;
    bool quit = false;
    int mode = VGA_MODE_TEXT;
    std::string caption = "Cantovo";
    bool take_back_pending = false;
    KbdBuffer keys{{}, SIZE_MAX};
    uint32_t now = 0;
    uint32_t tick_limit = 2'000'000;
    std::multimap<uint32_t, std::function<void()>> script;
    uint32_t chained = 0;
    int presents = 0;
    // audio
    bool audio_open = false;
    int audio_rate = 0, audio_channels = 0;
    AudioSource source;
    int audio_queue = 0;
    int64_t audio_pulled = 0;  // stream frames handed to the test
    int64_t audio_heard = 0;   // never goes back, whatever is taken back
    bool takes_back = false;
    int64_t last_take_back = -1;
    // Counts every change of input, so a wait for input can tell one came.
    uint32_t inputs = 0;
    // microphone
    std::function<float(int64_t)> mic_signal;
    int64_t mic_latency_ns = 0;
    bool mic_open = false;
    int mic_rate = 0;
    int mic_opens = 0;
    int64_t mic_open_ns = 0;
    int64_t mic_delivered = 0;  // frames handed over since the open
    MicFragment mic_fragment = nullptr;
    void* mic_user = nullptr;
    std::string mic_error;
};

Machine m;
// The render lock: a test's pull and a player's own threads (the spare's
// rebuild) take turns, as on the real machine.
std::recursive_mutex render_lock;

constexpr int64_t TICK_NS = PIT_DIVISOR * 1'000'000'000LL / PIT_CLOCK;

int64_t now_ns() { return static_cast<int64_t>(m.now) * TICK_NS; }

// Hands over every whole fragment (40 ms, as the sound server's record
// stream asks for) whose last frame was captured at least the latency ago,
// as the sound thread would.
void deliver_mic() {
    if (!m.mic_open) return;
    const int64_t fragment = std::max(m.mic_rate / 25, 1);
    std::vector<float> samples(static_cast<size_t>(fragment));
    for (;;) {
        int64_t first = m.mic_delivered;
        int64_t captured_end = m.mic_open_ns + (first + fragment) * 1'000'000'000LL / m.mic_rate;
        if (captured_end + m.mic_latency_ns > now_ns()) return;
        for (int64_t i = 0; i < fragment; ++i) samples[static_cast<size_t>(i)] = m.mic_signal(first + i);
        m.mic_delivered += fragment;
        m.mic_fragment(m.mic_user, samples.data(), static_cast<int>(fragment),
                       m.mic_open_ns + first * 1'000'000'000LL / m.mic_rate);
        if (!m.mic_open) return;
    }
}

void run_script_due() {
    while (!m.script.empty() && m.script.begin()->first <= m.now) {
        auto action = std::move(m.script.begin()->second);
        m.script.erase(m.script.begin());
        action();
    }
}

// One tick of virtual time.
void advance_one_tick() {
    if (m.now >= m.tick_limit) throw HeadlessStall{};
    ++m.now;
    run_script_due();
    if (m.audio_open) {
        // The timer's call, as the real machine makes it; then the player
        // feeds the clock from the audio it renders: pull audio in small
        // pieces until the next tick has come through (bounded).
        if (m.take_back_pending) audio_take_back();
        if (m.source.clock) m.source.clock(m.source.user);
        uint32_t before = m.chained;
        int budget = m.audio_rate / 9 + 64;
        while (m.chained == before && budget > 0) {
            headless_pull_audio(32);
            budget -= 32;
        }
        deliver_mic();
    } else {
        pit_chain(pit_get_vector());
    }
}

}  // namespace

// --- dos ---
[[noreturn]] void dos_exit(int code) {
    std::fflush(stdout);
    throw DosExit{code};
}

int dos_printf(const char* fmt, ...) {
    char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n > 0) m.out.append(buf, static_cast<size_t>(n) < sizeof buf ? n : sizeof buf - 1);
    return n;
}

void dos_clear_screen() { ++m.clears; }

int dos_getchar() {
    if (m.in_pos >= m.in.size()) return -1;
    return static_cast<unsigned char>(m.in[m.in_pos++]);
}

// --- vga ---
int vga_set_mode(int mode) {
    if (mode == VGA_MODE_GRAPHICS) {
        if (!m.window_available) return -1;
        vga_frame_clear();
    }
    m.mode = mode;
    return 0;
}
int vga_get_mode() { return m.mode; }
void vga_set_caption(const char* text) { m.caption = text; }
const std::string& headless_caption() { return m.caption; }

// --- mouse ---
void backend_pointer_visible(bool) {}
bool backend_mouse_present() { return m.mouse_present; }
void mouse_get_state(int16_t* x, int16_t* y, uint16_t* buttons) {
    *x = m.mouse_x;
    *y = m.mouse_y;
    *buttons = m.buttons;
}

// --- keyboard ---
bool kbd_poll(uint16_t* word) {
    KbdItem item;
    if (!kbd_buffer_take(&m.keys, false, &item)) return false;
    *word = item.word;
    return true;
}

uint16_t kbd_read() {
    for (;;) {
        KbdItem item;
        if (kbd_buffer_take(&m.keys, false, &item)) return item.word;
        if (m.quit) return KEY_ESC;
        platform_wait_input();
    }
}

void kbd_text_input(bool on) { m.keys.text_input = on; }

bool kbd_poll_typed(uint16_t* word, char32_t* text) {
    KbdItem item;
    if (!kbd_buffer_take(&m.keys, true, &item)) return false;
    *word = item.word;
    *text = item.text;
    return true;
}

// --- timer ---
void pit_chain(PitHandler handler) {
    if (handler) handler();
    ++m.chained;
}

// --- idle ---
void platform_poll() {
    if (vga_frame_take_changed()) ++m.presents;
}
void platform_idle() {
    platform_poll();
    advance_one_tick();
}
// A wake from another thread ends a wait as input does; virtual time
// still moves a tick at a time, so the wait ends on the tick it came in.
static std::atomic<bool> woken{false};
void platform_idle_ticks(uint32_t ticks) {
    uint32_t seen = m.inputs;
    for (uint32_t i = 0; i < std::max<uint32_t>(ticks, 1) && m.inputs == seen && !woken.exchange(false); ++i)
        platform_idle();
}
void platform_wait_input() {
    uint32_t seen = m.inputs;
    while (m.inputs == seen && !woken.exchange(false)) platform_idle();
}
void platform_wake() { woken.store(true); }
bool platform_quit_requested() { return m.quit; }

// --- audio ---
int audio_open(int rate, int channels, const AudioSource& source) {
    if (rate <= 0 || (channels != 1 && channels != 2) || !source.render) return -1;
    m.audio_rate = rate;
    m.audio_channels = channels;
    m.source = source;
    m.audio_pulled = 0;
    m.audio_heard = 0;
    m.last_take_back = -1;
    m.audio_open = true;
    return 0;
}
void audio_close() {
    // The microphone rides on the output's connection.
    mic_close();
    m.audio_open = false;
    m.source = AudioSource{};
}
bool audio_is_open() { return m.audio_open; }
int64_t audio_heard_frames() {
    m.audio_heard = std::max(m.audio_heard, m.audio_pulled - m.audio_queue);
    return m.audio_heard;
}
bool audio_takes_back() { return m.audio_open && m.takes_back && m.source.rewind; }
void audio_take_back() {
    if (!audio_takes_back()) return;
    // What the test pulled but has not "heard" (the queue) comes again.
    std::lock_guard<std::recursive_mutex> lock(render_lock);
    int64_t from = m.source.rewind(m.source.user, audio_heard_frames());
    // One the player cannot serve yet is tried again on the next tick, as
    // the real output tries it.
    m.take_back_pending = from < 0;
    if (from < 0) return;
    m.last_take_back = from;
    m.audio_pulled = from;
}
void audio_lock() { render_lock.lock(); }
void audio_unlock() { render_lock.unlock(); }

// --- microphone ---
bool mic_open(int rate, MicFragment fragment, void* user) {
    mic_close();
    m.mic_error.clear();
    if (!m.audio_open) {
        m.mic_error = "the sound output is not open";
        return false;
    }
    if (!m.mic_signal) {
        m.mic_error = "no source";
        return false;
    }
    if (rate <= 0 || !fragment) {
        m.mic_error = "bad arguments";
        return false;
    }
    m.mic_rate = rate;
    m.mic_fragment = fragment;
    m.mic_user = user;
    m.mic_open_ns = now_ns();
    m.mic_delivered = 0;
    m.mic_open = true;
    ++m.mic_opens;
    return true;
}
void mic_close() {
    m.mic_open = false;
    m.mic_fragment = nullptr;
    m.mic_user = nullptr;
}
bool mic_is_open() { return m.mic_open; }
const char* mic_error() { return m.mic_error.c_str(); }
int64_t mic_clock_ns() { return now_ns(); }

// --- controls ---
void headless_reset() {
    m = Machine{};
    woken.store(false);
    pit_set_vector(&pit_system_handler);
    vga_frame_clear();
    vga_frame_take_changed();
}
const std::string& headless_stdout() { return m.out; }
void headless_clear_stdout() { m.out.clear(); }
void headless_set_stdin(const std::string& text) {
    m.in = text;
    m.in_pos = 0;
}
int headless_clear_count() { return m.clears; }
void headless_set_mouse(int16_t x, int16_t y, uint16_t buttons) {
    m.mouse_x = x;
    m.mouse_y = y;
    m.buttons = buttons;
    ++m.inputs;
}
void headless_set_mouse_present(bool present) { m.mouse_present = present; }
void headless_set_window_available(bool available) { m.window_available = available; }
void headless_queue_key(uint16_t word) {
    kbd_buffer_put(&m.keys, {word, 0});
    ++m.inputs;
}
void headless_queue_text(char32_t character) {
    kbd_buffer_put(&m.keys, {0, character});
    ++m.inputs;
}
bool headless_text_input() { return m.keys.text_input; }
void headless_request_quit() {
    m.quit = true;
    ++m.inputs;
}
uint32_t headless_now() { return m.now; }
void headless_at(uint32_t tick, std::function<void()> action) {
    m.script.emplace(tick, std::move(action));
}
void headless_fire_tick() { pit_chain(pit_get_vector()); }
void headless_set_tick_limit(uint32_t ticks) { m.tick_limit = ticks; }
std::vector<int16_t> headless_pull_audio(int frames) {
    std::vector<int16_t> buf;
    if (!m.audio_open || frames <= 0) return buf;
    buf.assign(static_cast<size_t>(frames) * m.audio_channels, 0);
    std::lock_guard<std::recursive_mutex> lock(render_lock);
    // Counted before the render, as the device counts what it takes: with
    // no queue set, what is pulled is heard.
    m.audio_pulled += frames;
    m.source.render(m.source.user, buf.data(), frames);
    return buf;
}
int headless_audio_rate() { return m.audio_rate; }
int headless_audio_channels() { return m.audio_channels; }
void headless_set_audio_queue(int frames) { m.audio_queue = frames; }
void headless_set_takes_back(bool takes_back) { m.takes_back = takes_back; }
int64_t headless_last_take_back() { return m.last_take_back; }
int headless_present_count() { return m.presents; }
void headless_set_mic(std::function<float(int64_t frame)> signal, int64_t latency_ns) {
    m.mic_signal = std::move(signal);
    m.mic_latency_ns = latency_ns;
}
void headless_lose_mic() {
    if (!m.mic_open) return;
    mic_close();
    m.mic_error = "connection: the server went away";
}
int headless_mic_rate() { return m.mic_rate; }
int headless_mic_opens() { return m.mic_opens; }
