// Timing probe for bench/startup_time.sh, loaded into the real program with
// LD_PRELOAD: prints on stderr the wall-clock time at which the video
// subsystem starts and its renderer is ready, when the catalogue is opened,
// and when each of the first frames has been presented. It names the
// library's functions by symbol only and forwards every call unchanged.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

static long long now_ns(void) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int SDL_InitSubSystem(unsigned flags) {
    static int (*real)(unsigned);
    if (!real) real = (int (*)(unsigned))dlsym(RTLD_NEXT, "SDL_InitSubSystem");
    if (flags & 0x20u) fprintf(stderr, "PROBE video %lld\n", now_ns());  // SDL_INIT_VIDEO
    return real(flags);
}

void* SDL_CreateRenderer(void* window, int index, unsigned flags) {
    static void* (*real)(void*, int, unsigned);
    if (!real) real = (void* (*)(void*, int, unsigned))dlsym(RTLD_NEXT, "SDL_CreateRenderer");
    void* renderer = real(window, index, flags);
    fprintf(stderr, "PROBE renderer %lld\n", now_ns());
    return renderer;
}

void SDL_RenderPresent(void* renderer) {
    static void (*real)(void*);
    static int presents;
    if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
    real(renderer);
    if (presents++ < 1000) fprintf(stderr, "PROBE present %lld\n", now_ns());
}

FILE* fopen(const char* name, const char* mode) {
    static FILE* (*real)(const char*, const char*);
    if (!real) real = (FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, "fopen");
    if (strcmp(name, "Cantovo.CAT") == 0) fprintf(stderr, "PROBE catalogue %lld\n", now_ns());
    return real(name, mode);
}
