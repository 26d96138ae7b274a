// What the files of the SDL back-end share among themselves. Nothing here
// names an SDL type, so the benchmarks can drive the presenter directly.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// --- lifetime ---
// Registers the one exit handler that stops the threads and the devices in
// a safe order; cheap to call again.
void sdl_register_shutdown();

// --- wake (any thread) ---
// Wakes the main line from its idle wait: a user event while the window's
// event queue is live, a condition variable otherwise.
void sdl_wake();
// Ticks chained so far; the timer wakes the main line once the count
// reaches the one set here (UINT64_MAX: on no tick at all).
uint64_t sdl_tick_serial();
void sdl_wake_at_tick(uint64_t serial);
// The count set last (UINT64_MAX while the main line waits for input alone).
uint64_t sdl_wake_wanted();
// Main thread: whether the window's event queue takes wake events.
void sdl_wake_set_events_live(bool live);
// Main thread, no window: sleeps until a wake or at most ms milliseconds.
void sdl_wake_wait(int ms);
// Main thread: a wake event was taken from the queue, so another may be sent.
void sdl_wake_event_seen();
// The SDL event type of wake events (0 until the event queue is live).
uint32_t sdl_wake_event_type();

// --- timer ---
// Starts the timer thread if it is not running yet.
void sdl_timer_start();
void sdl_timer_stop();
// Someone may need ticks again (a wait for a tick, a stream opened): a timer
// asleep because nobody did wakes up.
void sdl_timer_nudge();

// --- video (main thread) ---
bool sdl_window_open();
// Presents the frame if it changed and the display refresh allows; returns
// the milliseconds until a pending present is due (0 when none is pending).
int sdl_present_if_due();
// Converts and presents the frame now, whatever changed.
void sdl_present_now();
// The frame as 32-bit pixels in 0xAARRGGBB, the conversion the presenter does.
void sdl_convert_frame(uint32_t* pixels, int pitch_pixels);
// The window needs drawing again (exposed, resized, restored).
void sdl_video_invalidate();
// Alt+Enter: the desktop's full screen (the frame letterboxed in it) and back.
void sdl_toggle_fullscreen();
// Recreates the texture after the renderer lost it.
void sdl_video_reset_texture();
// Maps a position in window coordinates to the 640x480 screen, clamped.
void sdl_window_to_screen(int wx, int wy, int16_t* x, int16_t* y);
// Where the frame stands in a renderer output of out_w x out_h pixels: the
// largest whole factor that fits, centred; squeezed to fit when the output
// is smaller than the screen.
struct ScreenRect {
    int x, y, w, h;
};
ScreenRect sdl_frame_rect(int out_w, int out_h);
// The mapping itself, for a window of win_w x win_h points whose renderer
// output is out_w x out_h pixels (0 sizes: no window, positions taken as
// screen pixels).
void sdl_map_to_screen(int wx, int wy, int win_w, int win_h, int out_w, int out_h, int16_t* x,
                       int16_t* y);
// The window's size in pixels (0 when closed).
void sdl_window_size(int* w, int* h);

// --- scaling the frame onto the window surface ---
// The frame placed at dst of an output, and which screen row and column
// each output pixel of dst shows.
struct FrameScaler {
    ScreenRect dst{0, 0, 0, 0};
    std::vector<uint16_t> source_x, source_y;
};
void sdl_scaler_setup(FrameScaler* s, ScreenRect dst);
// The part of dst (relative to it) that shows the screen rectangle x, y,
// w x h; w and h 0 when none of it is shown.
ScreenRect sdl_scaled_rect(const FrameScaler& s, int x, int y, int w, int h);
// Writes the output pixels of out (relative to dst, as sdl_scaled_rect gives
// it) from the frame through colours, for outputs of 2 or 4 bytes a pixel;
// false (nothing written) for other pixel sizes.
bool sdl_scale_pixels(const FrameScaler& s, const uint8_t* frame, const uint32_t colours[16],
                      int bytes_per_pixel, uint8_t* pixels, int pitch, const ScreenRect& out);
void sdl_video_close();

// --- screenshot ---
// Writes the frame as the next free cantovo-NNN.png of the current folder;
// returns the name, or an empty string when nothing could be written.
std::string sdl_save_screenshot();

// --- events (main thread) ---
// Handles every event waiting; true when any arrived.
bool sdl_pump_events();
// Waits up to ms milliseconds for one event and handles it with any others
// that follow.
void sdl_wait_events(int ms);
// The pointer shape follows the mouse driver's show count.
void sdl_apply_pointer_visibility();

// --- keyboard ---
// The BIOS word for a key press: SDL scancode, keycode and modifier state;
// 0 for keys the BIOS gives no word for.
uint16_t sdl_bios_word(int scancode, int keycode, int mods);
// While a line is typed: true for a word whose character a text event
// brings as the layout types it (the word is not queued then).
bool sdl_word_is_typed(uint16_t word);
// The characters of a text event's UTF-8.
std::u32string sdl_text_characters(const char* utf8);

// --- audio ---
void sdl_audio_shutdown();
// Timer thread, while the stream is open: the player's clock call.
void sdl_audio_clock_tick();
// Timer thread, while the stream is open: nanoseconds until the position
// heard reaches the next tick's first frame (tick n is due at frame
// ceil(n * 65536 * rate / 1193182)), so its clock call lands on that moment.
int64_t sdl_audio_ns_to_next_tick();
