// The fatal wrappers: the only ways to open data files and get heap memory
// once the timer is hooked. On failure they run the shutdown step the
// program registered (so the message lands on a text screen), print their
// message and exit with 255. Every layer reaches them from below.
#pragma once
#include <cstdint>
#include <cstdio>

// The step run before a fatal message: the program's whole shutdown.
// Nothing runs while none is set (the tools, which hook no timer).
void fatal_set_shutdown(void (*shutdown)());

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
