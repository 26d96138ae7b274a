// Window events: the mouse driver's position and buttons, the BIOS keyboard
// buffer, closing the window, and the one idle wait of the main line.
#include <SDL.h>

#include <cstdint>
#include <cstdio>

#include "platform/common/backend.h"
#include "platform/common/kbd_buffer.h"
#include "platform/idle.h"
#include "platform/kbd.h"
#include "platform/mouse.h"
#include "platform/pit.h"
#include "platform/sdl/sdl_machine.h"

namespace {

// The longest sleep of one idle call: one timer tick, rounded up.
constexpr int IDLE_MAX_MS = static_cast<int>(1000.0 / PIT_TICK_HZ) + 1;
// A wait for input alone still looks round once a second.
constexpr int INPUT_WAIT_MAX_MS = 1000;
// The BIOS keyboard buffer holds 15 keys; further keys are dropped.
constexpr size_t KEY_BUFFER_SIZE = 15;

constexpr uint16_t BUTTON_LEFT = 1;
constexpr uint16_t BUTTON_RIGHT = 2;
constexpr uint16_t BUTTON_MIDDLE = 4;

struct Input {
    int16_t x = 0, y = 0;
    uint16_t buttons = 0;
    // A press and its release can both arrive between two reads of the
    // driver; the press is kept until it has been read once, at the place
    // where it happened, so a quick click is never lost.
    uint16_t pressed = 0;
    int16_t press_x = 0, press_y = 0;
    bool pointer_visible = false;
    bool quit = false;
    KbdBuffer keys{{}, KEY_BUFFER_SIZE};
};
Input input;

uint16_t button_bit(uint8_t sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT:
            return BUTTON_LEFT;
        case SDL_BUTTON_RIGHT:
            return BUTTON_RIGHT;
        case SDL_BUTTON_MIDDLE:
            return BUTTON_MIDDLE;
        default:
            return 0;
    }
}

void take_screenshot() {
    std::string name = sdl_save_screenshot();
    if (name.empty())
        std::fprintf(stderr, "Cantovo: the screenshot could not be written\n");
    else
        std::fprintf(stderr, "Cantovo: screenshot saved as %s\n", name.c_str());
}

void handle_key(const SDL_KeyboardEvent& key) {
    SDL_Keymod mods = static_cast<SDL_Keymod>(key.keysym.mod);
    if (key.keysym.scancode == SDL_SCANCODE_F12 && !key.repeat) {
        take_screenshot();
        return;
    }
    if (key.keysym.scancode == SDL_SCANCODE_RETURN && (mods & KMOD_ALT)) {
        if (!key.repeat) sdl_toggle_fullscreen();
        return;
    }
    uint16_t word = sdl_bios_word(key.keysym.scancode, key.keysym.sym, mods);
    // While a line is typed its characters come from the text events.
    if (input.keys.text_input && sdl_word_is_typed(word)) return;
    if (word != 0) kbd_buffer_put(&input.keys, {word, 0});
}

void handle_text(const SDL_TextInputEvent& text) {
    if (!input.keys.text_input) return;
    for (char32_t c : sdl_text_characters(text.text)) kbd_buffer_put(&input.keys, {0, c});
}

void handle_window_event(const SDL_WindowEvent& w) {
    switch (w.event) {
        case SDL_WINDOWEVENT_CLOSE:
            input.quit = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // A release outside the window may never reach us; a button
            // left held would repeat its action for ever.
            input.buttons = 0;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
            sdl_video_invalidate();
            break;
        default:
            break;
    }
}

void handle_event(const SDL_Event& ev) {
    if (ev.type == sdl_wake_event_type() && ev.type != 0) {
        sdl_wake_event_seen();
        return;
    }
    switch (ev.type) {
        case SDL_QUIT:
            input.quit = true;
            break;
        case SDL_WINDOWEVENT:
            handle_window_event(ev.window);
            break;
        case SDL_MOUSEMOTION:
            sdl_window_to_screen(ev.motion.x, ev.motion.y, &input.x, &input.y);
            break;
        case SDL_MOUSEBUTTONDOWN: {
            uint16_t bit = button_bit(ev.button.button);
            sdl_window_to_screen(ev.button.x, ev.button.y, &input.x, &input.y);
            input.buttons |= bit;
            if (!(input.pressed & bit)) {
                input.pressed |= bit;
                input.press_x = input.x;
                input.press_y = input.y;
            }
            break;
        }
        case SDL_MOUSEBUTTONUP:
            sdl_window_to_screen(ev.button.x, ev.button.y, &input.x, &input.y);
            input.buttons &= static_cast<uint16_t>(~button_bit(ev.button.button));
            break;
        case SDL_KEYDOWN:
            handle_key(ev.key);
            break;
        case SDL_TEXTINPUT:
            handle_text(ev.text);
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            sdl_video_reset_texture();
            break;
        default:
            break;
    }
}

}  // namespace

bool sdl_pump_events() {
    if (!sdl_window_open()) return false;
    SDL_Event ev;
    bool any = false;
    while (SDL_PollEvent(&ev)) {
        handle_event(ev);
        any = true;
    }
    return any;
}

void sdl_wait_events(int ms) {
    if (!sdl_window_open()) {
        sdl_wake_wait(ms);
        return;
    }
    SDL_Event ev;
    if (SDL_WaitEventTimeout(&ev, ms)) {
        handle_event(ev);
        sdl_pump_events();
    }
}

// --- idle ---

void platform_poll() {
    sdl_present_if_due();
    sdl_pump_events();
}

namespace {

// Sleeps until the tick count reaches target (UINT64_MAX: no tick), an
// event arrives, or max_ms pass; presents the frame when it changed.
void idle_until(uint64_t target, int max_ms) {
    sdl_wake_at_tick(target);
    int present_due_ms = sdl_present_if_due();
    if (!sdl_window_open()) {
        if (sdl_tick_serial() < target) sdl_wake_wait(max_ms);
        return;
    }
    // Something already waiting (input, or a tick that came while the main
    // line was busy) is news for the caller; sleeping would only delay it.
    if (sdl_pump_events() || sdl_tick_serial() >= target) {
        sdl_present_if_due();
        return;
    }
    int ms = max_ms;
    if (present_due_ms > 0 && present_due_ms < ms) ms = present_due_ms;
    sdl_wait_events(ms);
    sdl_present_if_due();
}

}  // namespace

void platform_idle() {
    idle_until(sdl_tick_serial() + 1, IDLE_MAX_MS);
}

void platform_idle_ticks(uint32_t ticks) {
    if (ticks < 1) ticks = 1;
    uint64_t target = sdl_tick_serial() + ticks;
    // Bounded by the ticks' own length (and a margin), so a wait can never
    // outlast its ticks should a wake be lost.
    int64_t ms = static_cast<int64_t>(ticks) * IDLE_MAX_MS;
    idle_until(target, static_cast<int>(ms < INPUT_WAIT_MAX_MS ? ms : INPUT_WAIT_MAX_MS));
}

void platform_wait_input() {
    idle_until(UINT64_MAX, INPUT_WAIT_MAX_MS);
}

void platform_wake() {
    sdl_wake();
}

bool platform_quit_requested() {
    return input.quit;
}

// --- mouse ---

bool backend_mouse_present() {
    return true;
}

void backend_pointer_visible(bool visible) {
    input.pointer_visible = visible;
    sdl_apply_pointer_visibility();
}

void sdl_apply_pointer_visibility() {
    if (!sdl_window_open()) return;
    SDL_ShowCursor(input.pointer_visible ? SDL_ENABLE : SDL_DISABLE);
}

void mouse_get_state(int16_t* x, int16_t* y, uint16_t* buttons) {
    if (input.pressed) {
        *x = input.press_x;
        *y = input.press_y;
        *buttons = static_cast<uint16_t>(input.buttons | input.pressed);
        input.pressed = 0;
        return;
    }
    *x = input.x;
    *y = input.y;
    *buttons = input.buttons;
}

// --- keyboard ---

bool kbd_poll(uint16_t* word) {
    KbdItem item;
    if (!kbd_buffer_take(&input.keys, false, &item)) return false;
    *word = item.word;
    return true;
}

void kbd_text_input(bool on) {
    input.keys.text_input = on;
    // SDL starts its text input with the window; the call only makes sure.
    if (on && sdl_window_open()) SDL_StartTextInput();
}

bool kbd_poll_typed(uint16_t* word, char32_t* text) {
    KbdItem item;
    if (!kbd_buffer_take(&input.keys, true, &item)) return false;
    *word = item.word;
    *text = item.text;
    return true;
}

uint16_t kbd_read() {
    for (;;) {
        KbdItem item;
        if (kbd_buffer_take(&input.keys, false, &item)) return item.word;
        // Closing the window reads as Esc; without a window no key can come
        // at all, and waiting would hang.
        if (input.quit || !sdl_window_open()) return KEY_ESC;
        platform_wait_input();
    }
}
