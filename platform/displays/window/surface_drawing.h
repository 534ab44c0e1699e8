// The window's picture scaled on the CPU into the window's surface: only
// the part of the window that lies on its display, and of that only the
// rows whose picture changed.
#ifndef ZYK_PLATFORM_DISPLAYS_WINDOW_SURFACE_DRAWING_H
#define ZYK_PLATFORM_DISPLAYS_WINDOW_SURFACE_DRAWING_H

#include <SDL.h>
#include <stdint.h>

#include <vector>

#include "platform/displays/sharp_scaling.h"
#include "platform/displays/window/window_drawing.h"

namespace host {

class SurfaceDrawing : public WindowDrawing {
public:
    explicit SurfaceDrawing(SDL_Window* window) : window_(window) {}

    void PictureChanged(bool) override {}
    void DeviceLost() override {}
    void Draw(const WindowPicture& picture, bool whole) override;
    bool SetVsync(bool) override { return false; }

private:
    Rectangle VisiblePart(int w, int h) const;
    bool TakeSurface(SDL_Surface* surface, const Rectangle& visible);
    void Clear(SDL_Surface* surface, const Rectangle& visible);
    std::vector<SharpScaler::Rows> Scale(const WindowPicture& picture, SDL_Surface* surface, const Rectangle& rect,
                                         const Rectangle& visible);
    std::vector<SharpScaler::Rows> ScaleAndConvert(const WindowPicture& picture, SDL_Surface* surface, uint8_t* at);
    void ShowVisible(const SDL_Surface* surface, const Rectangle& visible);
    void ShowRows(const Rectangle& rect, const std::vector<SharpScaler::Rows>& written);

    SDL_Window* window_;
    SharpScaler scaler_;
    std::vector<uint32_t> converted_;
    // The surface last drawn on, and the part of it that could be seen.
    SDL_Surface* surface_ = nullptr;
    int surface_w_ = 0, surface_h_ = 0;
    Rectangle visible_ = {0, 0, 0, 0};
};

}  // namespace host

#endif
