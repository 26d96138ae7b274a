// Controls of the headless machine, for tests: virtual time in timer ticks,
// scripted mouse and keys, audio pulled by the test, the frame in memory.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A fresh machine: empty output and input, time 0, pointer at (0,0) with no
// button, mouse and window available, timer vector the system's, audio closed.
void headless_reset();

// Everything printed through dos_printf since the last reset or clear.
const std::string& headless_stdout();
void headless_clear_stdout();
// What dos_getchar reads.
void headless_set_stdin(const std::string& text);
// How often dos_clear_screen ran.
int headless_clear_count();

void headless_set_mouse(int16_t x, int16_t y, uint16_t buttons);
void headless_set_mouse_present(bool present);
void headless_set_window_available(bool available);
void headless_queue_key(uint16_t word);
// A character typed through an input method (kbd_poll_typed gives it), and
// whether the program has text input on.
void headless_queue_text(char32_t character);
bool headless_text_input();
void headless_request_quit();

// Virtual time: every platform_idle (and every wait of kbd_read) is one tick.
uint32_t headless_now();
// Runs action when virtual time reaches tick (before that tick's interrupt).
void headless_at(uint32_t tick, std::function<void()> action);
// One timer interrupt through the installed vector, now.
void headless_fire_tick();
// After this many idle ticks without the program ending, the next idle
// throws HeadlessStall, so a test can never hang.
void headless_set_tick_limit(uint32_t ticks);
struct HeadlessStall {};

// Pulls frames from the open audio stream (interleaved), as the device would.
std::vector<int16_t> headless_pull_audio(int frames);
int headless_audio_rate();
int headless_audio_channels();
// Frames pulled but not yet heard (default 0): heard is pulled minus these
// (and never goes back).
void headless_set_audio_queue(int frames);
// Makes the output one that takes queued audio back (default: it does not).
// A take-back asks the player to render again from the frame heard; the
// next pull starts at the frame the player went back to.
void headless_set_takes_back(bool takes_back);
// Where the last take-back went back to, or -1.
int64_t headless_last_take_back();

// The microphone: what it hears, by frame since it was opened at its rate,
// so a test scripts a tone, silence or a copy of the song. Without a signal
// (the default) there is no source and mic_open fails. Each 10 ms fragment
// is handed over latency_ns after its last frame was captured (default 0),
// on the tick that time has come, with its capture time.
void headless_set_mic(std::function<float(int64_t frame)> signal, int64_t latency_ns = 0);
// The sound server goes away: the open microphone is lost.
void headless_lose_mic();
// The rate the microphone was opened at, and how often it was opened.
int headless_mic_rate();
int headless_mic_opens();

// The window title the program set last ("Cantovo" on a fresh machine).
const std::string& headless_caption();

// Frames presented so far (a present happens at an idle call after a change).
int headless_present_count();
