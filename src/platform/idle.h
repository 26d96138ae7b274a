// The one wait of the main line: present the frame if it changed, handle
// window events, then sleep until the next input event or timer tick.
#pragma once

// Waits at most one tick. Every wait in the program goes through here.
void platform_idle();
// Presents and handles events without sleeping.
void platform_poll();
// True once the user asked to close the window.
bool platform_quit_requested();
