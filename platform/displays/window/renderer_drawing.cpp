#include "platform/displays/window/renderer_drawing.h"

#include <algorithm>

#include "platform/displays/sharp_scaling.h"

namespace host {

RendererDrawing::RendererDrawing(SDL_Window* window, SDL_Renderer* renderer, const SDL_RendererInfo& info)
    : window_(window),
      renderer_(renderer),
      render_targets_(info.flags & SDL_RENDERER_TARGETTEXTURE),
      max_texture_w_(info.max_texture_width > 0 ? info.max_texture_width : 16384),
      max_texture_h_(info.max_texture_height > 0 ? info.max_texture_height : 16384) {}

RendererDrawing::~RendererDrawing() {
    DestroyTextures();
    SDL_DestroyRenderer(renderer_);
}

void RendererDrawing::PictureChanged(bool resized) {
    if (resized) DestroyTextures();
    uploaded_ = false;
}

void RendererDrawing::Draw(const WindowPicture& picture, bool) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (!picture.argb.empty() && Upload(picture)) {
        int out_w = 0, out_h = 0;
        SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
        const Rectangle r = FourThirdsRect(out_w, out_h);
        const SDL_Rect rect = {r.x, r.y, r.w, r.h};
        SDL_Texture* source = Sharpened(rect, picture.width, picture.height);
        SDL_RenderCopy(renderer_, source, nullptr, &rect);
    }
    SDL_RenderPresent(renderer_);
}

bool RendererDrawing::SetVsync(bool on) { return SDL_RenderSetVSync(renderer_, on ? 1 : 0) == 0 && on; }

bool RendererDrawing::Upload(const WindowPicture& picture) {
    if (!screen_) {
        screen_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, picture.width,
                                    picture.height);
        if (!screen_) return false;
        SDL_SetTextureScaleMode(screen_, SDL_ScaleModeNearest);
        uploaded_ = false;
    }
    if (!uploaded_) uploaded_ = SDL_UpdateTexture(screen_, nullptr, picture.argb.data(), picture.width * 4) == 0;
    return uploaded_;
}

// Sharp scaling on the GPU: the picture blown up by whole pixels,
// nearest-neighbour, to at least the rectangle's size, which the final
// copy brings to the rectangle with linear filtering. The blow-up stops at
// the display's size: beyond it the linear copy's blur is under a pixel of
// the screen anyway, and a window far larger than the screen must not make
// a texture to match.
SDL_Texture* RendererDrawing::Sharpened(const SDL_Rect& rect, int picture_w, int picture_h) {
    if (!render_targets_) return screen_;
    int limit_w = max_texture_w_, limit_h = max_texture_h_;
    SDL_Rect bounds;
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
        // Whole pixels up to the next multiple past the screen.
        limit_w = std::min(limit_w, bounds.w + picture_w);
        limit_h = std::min(limit_h, bounds.h + picture_h);
    }
    int fx = (rect.w + picture_w - 1) / picture_w, fy = (rect.h + picture_h - 1) / picture_h;
    fx = std::max(1, std::min(fx, limit_w / picture_w));
    fy = std::max(1, std::min(fy, limit_h / picture_h));
    if (fx == 1 && fy == 1) return screen_;
    if (!upscaled_ || upscaled_w_ != fx * picture_w || upscaled_h_ != fy * picture_h) {
        if (upscaled_) SDL_DestroyTexture(upscaled_);
        upscaled_w_ = fx * picture_w;
        upscaled_h_ = fy * picture_h;
        upscaled_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, upscaled_w_, upscaled_h_);
        if (!upscaled_) {
            upscaled_w_ = upscaled_h_ = 0;
            return screen_;
        }
        SDL_SetTextureScaleMode(upscaled_, SDL_ScaleModeLinear);
    }
    if (SDL_SetRenderTarget(renderer_, upscaled_) != 0) return screen_;
    SDL_RenderCopy(renderer_, screen_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    return upscaled_;
}

void RendererDrawing::DestroyTextures() {
    if (screen_) SDL_DestroyTexture(screen_);
    if (upscaled_) SDL_DestroyTexture(upscaled_);
    screen_ = upscaled_ = nullptr;
    upscaled_w_ = upscaled_h_ = 0;
}

}  // namespace host
