// The one wait of the main line: present the frame if it changed, handle
// window events, then sleep until the next input event or timer tick.
#pragma once
#include <cstdint>

// Waits at most one tick. Every wait in the program goes through here or
// through the two below.
void platform_idle();
// Waits until ticks timer ticks (at least one) have passed, or less when
// input or a window event arrives.
void platform_idle_ticks(uint32_t ticks);
// Waits for input or a window event; no timer tick ends the wait.
void platform_wait_input();
// Presents and handles events without sleeping.
void platform_poll();
// Any thread: ends the main line's current wait (as input would), so that
// news from another thread is seen at once.
void platform_wake();
// True once the user asked to close the window.
bool platform_quit_requested();
