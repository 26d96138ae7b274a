// The two ways the window shows the frame. The window surface is the usual
// one: no GL context, only the changed rectangles converted and sent. The
// renderer (a streaming texture, scaled by the GPU or in software) stands in
// where no window surface can be had.
#pragma once
#include <SDL.h>

// Window surface. Start fails (false) when the window has no surface of a
// pixel size the scaler writes.
bool sdl_surface_start(SDL_Window* window);
// Sends what changed, or the whole window when everything is set (the
// window was exposed, resized or switched to full screen). False when the
// surface is lost for good.
bool sdl_surface_present(SDL_Window* window, bool everything);
void sdl_surface_stop();

// Renderer.
bool sdl_renderer_start(SDL_Window* window);
void sdl_renderer_present();
// Recreates the texture after the renderer lost it.
void sdl_renderer_reset_texture();
void sdl_renderer_stop();
