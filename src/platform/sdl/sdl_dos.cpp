// The DOS services on a desktop: exit, the terminal as the text screen, and
// the exit handler that takes the threads and devices down before the
// program's own statics go.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/dos.h"
#include "platform/sdl/sdl_machine.h"

namespace {

bool shutdown_registered = false;

void shutdown_machine() {
    // The audio callback runs the player, so it stops first; then the timer;
    // then the window and SDL itself.
    sdl_audio_shutdown();
    sdl_timer_stop();
    sdl_video_close();
    SDL_Quit();
}

}  // namespace

void sdl_register_shutdown() {
    if (shutdown_registered) return;
    shutdown_registered = true;
    std::atexit(&shutdown_machine);
}

[[noreturn]] void dos_exit(int code) {
    std::fflush(stdout);
    std::exit(code);
}

int dos_printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = std::vprintf(fmt, ap);
    va_end(ap);
    return n;
}

void dos_clear_screen() {
    if (!isatty(STDOUT_FILENO)) return;
    std::fputs("\033[2J\033[H", stdout);
    std::fflush(stdout);
}

int dos_getchar() {
    // A prompt without a line end must show before the read blocks.
    std::fflush(stdout);
    int c = std::getchar();
    return c == EOF ? -1 : c;
}
