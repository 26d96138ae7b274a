// Entry, start-up and shutdown; the fatal wrappers are fatal/fatal.h's.
#pragma once
#include <cstdint>

struct AppState {
    uint16_t record_mode = 0;  // 1 when started with -r and a module file name
    uint16_t playing = 0;      // 1 while a module plays
};
extern AppState app_state;

[[noreturn]] void app_main(int argc, char** argv);
void app_shutdown();
