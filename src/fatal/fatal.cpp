// The fatal wrappers over the far heap and the C library's files.
#include "fatal/fatal.h"

#include <cstdarg>

#include "platform/dos.h"
#include "platform/farheap.h"

namespace {

void (*shutdown_step)() = nullptr;

[[noreturn]] void fail_with(const char* message) {
    if (shutdown_step) shutdown_step();
    dos_printf("%s", message);
    dos_exit(255);
}

void* alloc_or_die(uint32_t size) {
    void* block = farheap_alloc(size);
    if (!block) fail_with("Out of memory error !!\n");
    return block;
}

void* realloc_or_die(void* block, uint32_t size) {
    void* moved = farheap_realloc(block, size);
    if (!moved) fail_with("Out of memory error !\n");
    return moved;
}

uint32_t pointer_array_bytes(int16_t count) {
    return static_cast<uint32_t>(count) * static_cast<uint32_t>(sizeof(char*));
}

}  // namespace

void fatal_set_shutdown(void (*shutdown)()) { shutdown_step = shutdown; }

void app_fail(const char* fmt, ...) {
    char message[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(message, sizeof message, fmt, ap);
    va_end(ap);
    fail_with(message);
}

FILE* app_open_or_die(const char* name, const char* mode) {
    FILE* f = std::fopen(name, mode);
    if (!f)
        app_fail("Cannot open %s !!\nPlease make sure that the file is in the current directory.\n",
                 name);
    return f;
}

void* app_alloc_or_die(uint16_t size) { return alloc_or_die(size); }

void* app_realloc_or_die(void* block, uint16_t size) { return realloc_or_die(block, size); }

char** app_alloc_pointers_or_die(int16_t count) {
    return static_cast<char**>(alloc_or_die(pointer_array_bytes(count)));
}

char** app_realloc_pointers_or_die(char** array, int16_t count) {
    return static_cast<char**>(realloc_or_die(array, pointer_array_bytes(count)));
}
