// Timing probe for the start-up benchmarks, loaded into the real program (or
// the bare window of bench/startup/bare_window.c) with LD_PRELOAD: prints on
// stderr the wall-clock time at which the video subsystem starts and its
// renderer is ready, when the catalogue is opened, and when each of the
// first frames has been presented, through a renderer or through the window
// surface. It names the library's functions by symbol only and forwards
// every call unchanged.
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

static int presents;

static void stamp_present(void) {
    if (presents++ < 1000) fprintf(stderr, "PROBE present %lld\n", now_ns());
}

void SDL_RenderPresent(void* renderer) {
    static void (*real)(void*);
    if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
    real(renderer);
    stamp_present();
}

int SDL_UpdateWindowSurface(void* window) {
    static int (*real)(void*);
    if (!real) real = (int (*)(void*))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
    int result = real(window);
    stamp_present();
    return result;
}

int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count) {
    static int (*real)(void*, const void*, int);
    if (!real)
        real = (int (*)(void*, const void*, int))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
    int result = real(window, rects, count);
    stamp_present();
    return result;
}

FILE* fopen(const char* name, const char* mode) {
    static FILE* (*real)(const char*, const char*);
    if (!real) real = (FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, "fopen");
    if (strcmp(name, "Cantovo.CAT") == 0) fprintf(stderr, "PROBE catalogue %lld\n", now_ns());
    return real(name, mode);
}
