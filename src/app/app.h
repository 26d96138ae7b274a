// Entry, start-up, shutdown and the fatal wrappers.
#pragma once
#include <cstdint>
#include <cstdio>

struct AppState {
    uint16_t record_mode = 0;  // 1 when started with -r and a module file name
    uint16_t playing = 0;      // 1 while a module plays
};
extern AppState app_state;

[[noreturn]] void app_main(int argc, char** argv);
void app_shutdown();

// The only ways to open data files and get heap memory once the timer is
// hooked; on failure they shut down, print their message and exit with 255.
FILE* app_open_or_die(const char* name, const char* mode);
void* app_alloc_or_die(uint16_t size);
void* app_realloc_or_die(void* block, uint16_t size);
// The same for arrays of count pointers. A host pointer is twice the size of
// the DOS far pointer the list bounds were made for, so such an array can pass
// the 16-bit size of the wrappers above below those bounds.
char** app_alloc_pointers_or_die(int16_t count);
char** app_realloc_pointers_or_die(char** array, int16_t count);

// Shutdown, a message on the text screen, exit 255.
[[noreturn]] void app_fail(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
