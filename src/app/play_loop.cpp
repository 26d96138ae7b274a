// Placeholder until the play loop lands.
#include "app/play_loop.h"
#include "platform/dos.h"
#include "platform/idle.h"

PointerState pointer_state;
int ptr_reset() { return 0; }
void ptr_show() {}
void ptr_hide() {}
void ptr_poll() {}
void app_play_loop() { for (;;) platform_idle(); }
void app_dispatch_click() {}
