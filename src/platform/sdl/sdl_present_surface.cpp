// Presenting through the window surface (on X11 a shared-memory image): the
// frame is scaled by whole factors and letterboxed here, and only the
// rectangles the drawing touched are converted and sent. A surface that went
// stale (the window was resized) is fetched again and filled anew.
#include <algorithm>

#include "platform/common/backend.h"
#include "platform/sdl/sdl_machine.h"
#include "platform/sdl/sdl_present.h"
#include "platform/vga.h"

namespace {

// Rectangles sent per present; more changes are merged into the last one.
constexpr int MAX_RECTS = 32;

struct SurfacePresenter {
    SDL_Surface* surface = nullptr;
    int w = 0, h = 0;
    uint32_t format = 0;
    uint32_t colours[16] = {};
    FrameScaler scaler;
};
SurfacePresenter presenter;

bool usable(const SDL_Surface* s) {
    int bpp = s->format->BytesPerPixel;
    return bpp == 2 || bpp == 4;
}

// A new or resized surface: colours in its format, the frame's place in it.
void adopt(SDL_Surface* s) {
    presenter.surface = s;
    presenter.w = s->w;
    presenter.h = s->h;
    presenter.format = s->format->format;
    for (int i = 0; i < 16; ++i)
        presenter.colours[i] = SDL_MapRGB(s->format, (VGA_PALETTE[i] >> 16) & 0xFF,
                                          (VGA_PALETTE[i] >> 8) & 0xFF, VGA_PALETTE[i] & 0xFF);
    sdl_scaler_setup(&presenter.scaler, sdl_frame_rect(s->w, s->h));
}

bool same_surface(const SDL_Surface* s) {
    return s == presenter.surface && s->w == presenter.w && s->h == presenter.h &&
           s->format->format == presenter.format;
}

void scale(SDL_Surface* s, const ScreenRect& out) {
    sdl_scale_pixels(presenter.scaler, vga_frame(), presenter.colours, s->format->BytesPerPixel,
                     static_cast<uint8_t*>(s->pixels), s->pitch, out);
}

SDL_Rect on_window(const ScreenRect& out) {
    const ScreenRect& d = presenter.scaler.dst;
    return SDL_Rect{d.x + out.x, d.y + out.y, out.w, out.h};
}

// The letterbox in black and the whole frame.
int send_everything(SDL_Window* window, SDL_Surface* s) {
    vga_frame_take_changed();
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    const ScreenRect& d = presenter.scaler.dst;
    scale(s, ScreenRect{0, 0, d.w, d.h});
    return SDL_UpdateWindowSurface(window);
}

int send_changes(SDL_Window* window, SDL_Surface* s) {
    VgaRect changed[MAX_RECTS];
    int n = vga_frame_take_changed_rects(changed, MAX_RECTS);
    SDL_Rect rects[MAX_RECTS];
    int count = 0;
    for (int i = 0; i < n; ++i) {
        ScreenRect out =
            sdl_scaled_rect(presenter.scaler, changed[i].x, changed[i].y, changed[i].w, changed[i].h);
        if (out.w == 0) continue;
        scale(s, out);
        rects[count++] = on_window(out);
    }
    return count > 0 ? SDL_UpdateWindowSurfaceRects(window, rects, count) : 0;
}

}  // namespace

bool sdl_surface_start(SDL_Window* window) {
    presenter = SurfacePresenter{};
    SDL_Surface* s = SDL_GetWindowSurface(window);
    if (!s) return false;
    if (!usable(s)) {
        SDL_SetError("the window surface has %d bytes a pixel", s->format->BytesPerPixel);
        return false;
    }
    adopt(s);
    return true;
}

bool sdl_surface_present(SDL_Window* window, bool everything) {
    // Cheap while the surface is valid; a resize makes SDL build a new one.
    SDL_Surface* s = SDL_GetWindowSurface(window);
    if (!s || !usable(s)) return false;
    if (!same_surface(s)) {
        adopt(s);
        everything = true;
    }
    bool locked = SDL_MUSTLOCK(s);
    if (locked && SDL_LockSurface(s) != 0) return false;
    int result = everything ? send_everything(window, s) : send_changes(window, s);
    if (locked) SDL_UnlockSurface(s);
    if (result != 0) {
        // The surface went stale between the fetch and the update: fetch it
        // again and send everything.
        s = SDL_GetWindowSurface(window);
        if (!s || !usable(s)) return false;
        adopt(s);
        if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
        result = send_everything(window, s);
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    }
    return result == 0;
}

void sdl_surface_stop() {
    // The window owns its surface and frees it with itself.
    presenter = SurfacePresenter{};
}
