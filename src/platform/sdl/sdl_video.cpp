// The VGA screen as a window: mode 12h opens it, mode 03h closes it. The
// 640x480 index frame is scaled by whole factors and letterboxed in black;
// it is converted and uploaded only when it changed, at most once per
// display refresh.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/common/backend.h"
#include "platform/sdl/sdl_machine.h"
#include "platform/vga.h"

namespace {

constexpr const char* WINDOW_TITLE = "Cantovo";
constexpr int DEFAULT_REFRESH_HZ = 60;

struct Video {
    int mode = VGA_MODE_TEXT;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool dirty = false;
    uint32_t last_present_ms = 0;
    bool presented_once = false;
    uint32_t refresh_ms = 1000 / DEFAULT_REFRESH_HZ + 1;
};
Video video;

// The palette as the texture takes it; VGA_PALETTE is constant-initialised,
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

SDL_Rect frame_rect(int out_w, int out_h) {
    ScreenRect r = sdl_frame_rect(out_w, out_h);
    return SDL_Rect{r.x, r.y, r.w, r.h};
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

bool create_texture() {
    if (video.texture) SDL_DestroyTexture(video.texture);
    video.texture = SDL_CreateTexture(video.renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, VGA_WIDTH, VGA_HEIGHT);
    return video.texture != nullptr;
}

void close_window() {
    if (video.texture) SDL_DestroyTexture(video.texture);
    if (video.renderer) SDL_DestroyRenderer(video.renderer);
    if (video.window) SDL_DestroyWindow(video.window);
    video.texture = nullptr;
    video.renderer = nullptr;
    video.window = nullptr;
}

int open_window() {
    if (video.window) {
        SDL_ShowWindow(video.window);
        SDL_RaiseWindow(video.window);
        return 0;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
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
    video.window = SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    VGA_WIDTH * scale, VGA_HEIGHT * scale,
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (video.window) video.renderer = SDL_CreateRenderer(video.window, -1, 0);
    if (!video.renderer)
        video.renderer =
            video.window ? SDL_CreateRenderer(video.window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    if (!video.renderer || !create_texture()) {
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
    sdl_wake_set_events_live(true);
    sdl_apply_pointer_visibility();
    return 0;
}

}  // namespace

int vga_set_mode(int mode) {
    if (mode == VGA_MODE_GRAPHICS) {
        if (open_window() != 0) return -1;
        vga_frame_clear();
        video.dirty = true;
        video.mode = mode;
        sdl_timer_start();
        sdl_present_if_due();
        return 0;
    }
    sdl_video_close();
    video.mode = mode;
    return 0;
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
    vga_frame_take_changed();  // what is converted now is shown; nothing is pending
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(video.texture, nullptr, &pixels, &pitch) == 0) {
        sdl_convert_frame(static_cast<uint32_t*>(pixels), pitch / 4);
        SDL_UnlockTexture(video.texture);
    }
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(video.renderer, &out_w, &out_h);
    SDL_Rect dst = frame_rect(out_w, out_h);
    SDL_SetRenderDrawColor(video.renderer, 0, 0, 0, 255);
    SDL_RenderClear(video.renderer);
    SDL_RenderCopy(video.renderer, video.texture, nullptr, &dst);
    SDL_RenderPresent(video.renderer);
    video.last_present_ms = SDL_GetTicks();
    video.presented_once = true;
    video.dirty = false;
}

int sdl_present_if_due() {
    if (!video.window) return 0;
    if (vga_frame_take_changed()) video.dirty = true;
    if (!video.dirty) return 0;
    uint32_t since = SDL_GetTicks() - video.last_present_ms;
    if (video.presented_once && since < video.refresh_ms) {
        int left = static_cast<int>(video.refresh_ms - since);
        return left > 0 ? left : 1;
    }
    sdl_present_now();
    return 0;
}

void sdl_video_invalidate() {
    video.dirty = true;
}

void sdl_toggle_fullscreen() {
    if (!video.window) return;
    bool full = (SDL_GetWindowFlags(video.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(video.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    video.dirty = true;
}

void sdl_video_reset_texture() {
    if (!video.renderer) return;
    create_texture();
    video.dirty = true;
}

void sdl_window_size(int* w, int* h) {
    *w = *h = 0;
    if (video.window) SDL_GetWindowSize(video.window, w, h);
}

void sdl_window_to_screen(int wx, int wy, int16_t* x, int16_t* y) {
    int win_w = 0, win_h = 0, out_w = 0, out_h = 0;
    if (video.window) SDL_GetWindowSize(video.window, &win_w, &win_h);
    if (video.renderer) SDL_GetRendererOutputSize(video.renderer, &out_w, &out_h);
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
    // High-density displays give the renderer more pixels than the window has points.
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
