// The VGA screen as a window: mode 12h opens it, mode 03h closes it. The
// 640x480 index frame is scaled by whole factors and letterboxed in black;
// what changed is converted and sent at most once per display refresh,
// through the window surface (no GL context), or through SDL's renderer
// where the window has no surface to write.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/common/backend.h"
#include "platform/sdl/sdl_machine.h"
#include "platform/sdl/sdl_present.h"
#include "platform/vga.h"

namespace {

constexpr const char* WINDOW_TITLE = "Cantovo";
std::string caption = WINDOW_TITLE;
constexpr int DEFAULT_REFRESH_HZ = 60;

enum class Presenter { NONE, SURFACE, RENDERER };

struct Video {
    int mode = VGA_MODE_TEXT;
    SDL_Window* window = nullptr;
    Presenter presenter = Presenter::NONE;
    // The whole window must be drawn again (exposed, resized, full screen).
    bool everything = false;
    uint32_t last_present_ms = 0;
    bool presented_once = false;
    uint32_t refresh_ms = 1000 / DEFAULT_REFRESH_HZ + 1;
};
Video video;

// The palette as the renderer's texture takes it; VGA_PALETTE is constant-initialised,
// so this is ready before any frame is converted, window or not.
struct ArgbPalette {
    uint32_t colour[16];
};
const ArgbPalette PALETTE_ARGB = [] {
    ArgbPalette p{};
    for (int i = 0; i < 16; ++i) p.colour[i] = 0xFF000000u | VGA_PALETTE[i];
    return p;
}();

// 2x where the display's usable area holds it, 1x otherwise.
int default_scale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    return usable.w >= 2 * VGA_WIDTH && usable.h >= 2 * VGA_HEIGHT ? 2 : 1;
}

uint32_t refresh_interval_ms() {
    SDL_DisplayMode dm;
    int hz = DEFAULT_REFRESH_HZ;
    if (SDL_GetCurrentDisplayMode(0, &dm) == 0 && dm.refresh_rate > 0) hz = dm.refresh_rate;
    // Rounded down: a present a fraction early is harmless, a late one costs a refresh.
    return static_cast<uint32_t>(1000 / hz);
}

// The program's own message says the screen cannot be had; this line says why.
void report_failure(const char* what) {
    std::fprintf(stderr, "Cantovo: %s (%s)\n", what, SDL_GetError());
}

// Without a display SDL falls back on drivers that draw nowhere; the
// program would then run unseen and never end. Those count as no display
// unless someone asked for them by name.
bool shows_on_a_display() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return true;
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    return asked && std::strstr(asked, driver) != nullptr;
}

// The renderer, for a window without a usable surface; says so once.
bool start_renderer(const char* why) {
    std::fprintf(stderr, "Cantovo: no window surface (%s); drawing through the renderer\n", why);
    if (!sdl_renderer_start(video.window)) return false;
    video.presenter = Presenter::RENDERER;
    return true;
}

void stop_presenter() {
    if (video.presenter == Presenter::SURFACE) sdl_surface_stop();
    if (video.presenter == Presenter::RENDERER) sdl_renderer_stop();
    video.presenter = Presenter::NONE;
}

void close_window() {
    stop_presenter();
    if (video.window) SDL_DestroyWindow(video.window);
    video.window = nullptr;
}

int open_window() {
    if (video.window) {
        SDL_ShowWindow(video.window);
        SDL_RaiseWindow(video.window);
        return 0;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window surface as the system gives it (on X11 a shared-memory
    // image), not one drawn through a GL context: no GPU, Mesa's software
    // rasteriser would otherwise cost CPU, memory and start-up time.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        report_failure("no display");
        return -1;
    }
    if (!shows_on_a_display()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_SetError("no window system to show the screen on");
        report_failure("no display");
        return -1;
    }
    sdl_register_shutdown();
    int scale = default_scale();
    video.window = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    VGA_WIDTH * scale, VGA_HEIGHT * scale,
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    bool presenting = false;
    if (video.window) {
        if (sdl_surface_start(video.window)) {
            video.presenter = Presenter::SURFACE;
            presenting = true;
        } else {
            presenting = start_renderer(SDL_GetError());
        }
    }
    if (!presenting) {
        report_failure("no window");
        close_window();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return -1;
    }
    SDL_SetWindowMinimumSize(video.window, VGA_WIDTH, VGA_HEIGHT);
    // Keys come from key events; text input would only bring an IME along.
    SDL_StopTextInput();
    video.refresh_ms = refresh_interval_ms();
    video.presented_once = false;
    video.everything = true;
    sdl_wake_set_events_live(true);
    sdl_apply_pointer_visibility();
    return 0;
}

}  // namespace

int vga_set_mode(int mode) {
    if (mode == VGA_MODE_GRAPHICS) {
        if (open_window() != 0) return -1;
        vga_frame_clear();
        video.everything = true;
        video.mode = mode;
        sdl_timer_start();
        sdl_present_now();
        // The black window is a first paint, not a frame of the program's:
        // the screen drawn next is shown at once, not a refresh later.
        video.presented_once = false;
        return 0;
    }
    sdl_video_close();
    video.mode = mode;
    return 0;
}

void vga_set_caption(const char* text) {
    caption = text;
    if (video.window) SDL_SetWindowTitle(video.window, caption.c_str());
}

int vga_get_mode() {
    return video.mode;
}

bool sdl_window_open() {
    return video.window != nullptr;
}

void sdl_video_close() {
    if (!video.window) return;
    sdl_wake_set_events_live(false);
    close_window();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void sdl_convert_frame(uint32_t* pixels, int pitch_pixels) {
    const uint8_t* src = vga_frame();
    for (int y = 0; y < VGA_HEIGHT; ++y) {
        uint32_t* row = pixels + static_cast<size_t>(y) * pitch_pixels;
        const uint8_t* in = src + y * VGA_WIDTH;
        for (int x = 0; x < VGA_WIDTH; ++x) row[x] = PALETTE_ARGB.colour[in[x] & 15];
    }
}

void sdl_present_now() {
    if (!video.window) return;
    if (video.presenter == Presenter::SURFACE && !sdl_surface_present(video.window, video.everything)) {
        sdl_surface_stop();
        video.presenter = Presenter::NONE;
        start_renderer(SDL_GetError());
    }
    if (video.presenter == Presenter::RENDERER) sdl_renderer_present();
    video.last_present_ms = SDL_GetTicks();
    video.presented_once = true;
    video.everything = false;
}

int sdl_present_if_due() {
    if (!video.window) return 0;
    if (!video.everything && !vga_frame_has_changes()) return 0;
    uint32_t since = SDL_GetTicks() - video.last_present_ms;
    if (video.presented_once && since < video.refresh_ms) {
        int left = static_cast<int>(video.refresh_ms - since);
        return left > 0 ? left : 1;
    }
    sdl_present_now();
    return 0;
}

void sdl_video_invalidate() {
    video.everything = true;
}

void sdl_toggle_fullscreen() {
    if (!video.window) return;
    bool full = (SDL_GetWindowFlags(video.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(video.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    video.everything = true;
}

void sdl_video_reset_texture() {
    if (video.presenter != Presenter::RENDERER) return;
    sdl_renderer_reset_texture();
    video.everything = true;
}

void sdl_window_size(int* w, int* h) {
    *w = *h = 0;
    if (video.window) SDL_GetWindowSize(video.window, w, h);
}

void sdl_window_to_screen(int wx, int wy, int16_t* x, int16_t* y) {
    int win_w = 0, win_h = 0, out_w = 0, out_h = 0;
    if (video.window) {
        SDL_GetWindowSize(video.window, &win_w, &win_h);
        SDL_GetWindowSizeInPixels(video.window, &out_w, &out_h);
    }
    sdl_map_to_screen(wx, wy, win_w, win_h, out_w, out_h, x, y);
}

ScreenRect sdl_frame_rect(int out_w, int out_h) {
    ScreenRect r{0, 0, VGA_WIDTH, VGA_HEIGHT};
    if (out_w <= 0 || out_h <= 0) return r;
    int scale = std::min(out_w / VGA_WIDTH, out_h / VGA_HEIGHT);
    if (scale >= 1) {
        r.w = VGA_WIDTH * scale;
        r.h = VGA_HEIGHT * scale;
    } else if (out_w * VGA_HEIGHT < out_h * VGA_WIDTH) {
        r.w = out_w;
        r.h = out_w * VGA_HEIGHT / VGA_WIDTH;
    } else {
        r.h = out_h;
        r.w = out_h * VGA_WIDTH / VGA_HEIGHT;
    }
    r.x = (out_w - r.w) / 2;
    r.y = (out_h - r.h) / 2;
    return r;
}

void sdl_map_to_screen(int wx, int wy, int win_w, int win_h, int out_w, int out_h, int16_t* x,
                       int16_t* y) {
    int64_t px = wx, py = wy;
    // High-density displays give the window more pixels than it has points.
    if (win_w > 0 && win_h > 0 && out_w > 0 && out_h > 0) {
        px = px * out_w / win_w;
        py = py * out_h / win_h;
    }
    ScreenRect r = sdl_frame_rect(out_w, out_h);
    int64_t sx = px - r.x, sy = py - r.y;
    // The screen pixel under the centre of the output pixel: exact at whole
    // factors, and fair to both edges when the frame is squeezed.
    sx = sx < 0 ? 0 : (2 * sx + 1) * VGA_WIDTH / (2 * r.w);
    sy = sy < 0 ? 0 : (2 * sy + 1) * VGA_HEIGHT / (2 * r.h);
    *x = static_cast<int16_t>(std::clamp<int64_t>(sx, 0, VGA_WIDTH - 1));
    *y = static_cast<int16_t>(std::clamp<int64_t>(sy, 0, VGA_HEIGHT - 1));
}
