// The play-mode polling loop, its click dispatch and the mouse wrapper.
#pragma once
#include <cstdint>

struct PointerState {
    int16_t x = 0;
    int16_t y = 0;
    uint16_t left_down = 0;
};
extern PointerState pointer_state;

int ptr_reset();  // 0 with a mouse driver, -1 without
void ptr_show();
void ptr_hide();
void ptr_poll();

[[noreturn]] void app_play_loop();
void app_dispatch_click();
