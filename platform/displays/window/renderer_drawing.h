// The window's picture through SDL's renderer, sharp on the GPU.
#ifndef ZYK_PLATFORM_DISPLAYS_WINDOW_RENDERER_DRAWING_H
#define ZYK_PLATFORM_DISPLAYS_WINDOW_RENDERER_DRAWING_H

#include <SDL.h>

#include "platform/displays/window/window_drawing.h"

namespace host {

class RendererDrawing : public WindowDrawing {
public:
    // Takes the renderer, made for `window`, that `info` describes.
    RendererDrawing(SDL_Window* window, SDL_Renderer* renderer, const SDL_RendererInfo& info);
    ~RendererDrawing() override;

    void PictureChanged(bool resized) override;
    void DeviceLost() override { DestroyTextures(); }
    void Draw(const WindowPicture& picture, bool whole) override;
    bool SetVsync(bool on) override;

private:
    bool Upload(const WindowPicture& picture);
    SDL_Texture* Sharpened(const SDL_Rect& rect, int picture_w, int picture_h);
    void DestroyTextures();

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    bool render_targets_;
    int max_texture_w_, max_texture_h_;
    SDL_Texture* screen_ = nullptr;
    SDL_Texture* upscaled_ = nullptr;
    int upscaled_w_ = 0, upscaled_h_ = 0;
    bool uploaded_ = false;
};

}  // namespace host

#endif
