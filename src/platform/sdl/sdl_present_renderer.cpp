// Presenting through SDL's renderer, where the window has no surface we can
// write: the whole frame is converted into a streaming texture and scaled
// onto the window, letterboxed in black.
#include "platform/common/backend.h"
#include "platform/sdl/sdl_machine.h"
#include "platform/sdl/sdl_present.h"
#include "platform/vga.h"

namespace {

struct RendererPresenter {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
};
RendererPresenter presenter;

// Also called with a texture already in place, so the old one goes first; on failure the pointer
// is left null while the renderer stays.
bool create_texture() {
    if (presenter.texture) SDL_DestroyTexture(presenter.texture);
    presenter.texture = SDL_CreateTexture(presenter.renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STREAMING, VGA_WIDTH, VGA_HEIGHT);
    return presenter.texture != nullptr;
}

}  // namespace

bool sdl_renderer_start(SDL_Window* window) {
    // Both hints come before the creation calls that read them. Without vsync a present does not
    // block the main line; sdl_present_if_due does the pacing.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    presenter.renderer = SDL_CreateRenderer(window, -1, 0);
    if (!presenter.renderer) presenter.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (presenter.renderer && create_texture()) return true;
    // Also frees a renderer whose texture could not be made.
    sdl_renderer_stop();
    return false;
}

void sdl_renderer_present() {
    if (!presenter.renderer) return;
    vga_frame_take_changed();  // what is converted now is shown; nothing is pending
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(presenter.texture, nullptr, &pixels, &pitch) == 0) {
        // SDL gives the pitch in bytes, the converter wants pixels: 2560 bytes are 640.
        sdl_convert_frame(static_cast<uint32_t*>(pixels), pitch / 4);
        SDL_UnlockTexture(presenter.texture);
    }
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(presenter.renderer, &out_w, &out_h);
    // An output of 1500x1000 gives factor 2: 1280x960 at 110,20.
    ScreenRect r = sdl_frame_rect(out_w, out_h);
    SDL_Rect dst{r.x, r.y, r.w, r.h};
    SDL_SetRenderDrawColor(presenter.renderer, 0, 0, 0, 255);
    // Clears the whole output, since its contents are undefined after a present.
    SDL_RenderClear(presenter.renderer);
    SDL_RenderCopy(presenter.renderer, presenter.texture, nullptr, &dst);
    SDL_RenderPresent(presenter.renderer);
}

void sdl_renderer_reset_texture() {
    if (presenter.renderer) create_texture();
}

void sdl_renderer_stop() {
    // The texture goes first: destroying the renderer frees its textures too, which would leave
    // this pointer dangling.
    if (presenter.texture) SDL_DestroyTexture(presenter.texture);
    if (presenter.renderer) SDL_DestroyRenderer(presenter.renderer);
    presenter = RendererPresenter{};
}
