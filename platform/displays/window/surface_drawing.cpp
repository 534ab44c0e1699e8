#include "platform/displays/window/surface_drawing.h"

#include <stddef.h>

namespace host {

void SurfaceDrawing::Draw(const WindowPicture& picture, bool whole) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    const Rectangle visible = VisiblePart(surface->w, surface->h);
    const bool fresh = TakeSurface(surface, visible);
    if (visible.w == 0 || visible.h == 0) return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    if (fresh) Clear(surface, visible);
    const Rectangle rect = FourThirdsRect(surface->w, surface->h);
    const std::vector<SharpScaler::Rows> written = Scale(picture, surface, rect, visible);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole || fresh)
        ShowVisible(surface, visible);
    else
        ShowRows(rect, written);
}

// The part of the window's w x h pixels that lies on its display: all of
// it, unless the window is larger than the screen or hangs off its edge.
// Only that part can be seen, so only that part is drawn.
Rectangle SurfaceDrawing::VisiblePart(int w, int h) const {
    const Rectangle all = {0, 0, w, h};
    int x = 0, y = 0, window_w = 0, window_h = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &window_w, &window_h);
    SDL_Rect bounds;
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0 || window_w <= 0 || window_h <= 0) return all;
    // In the surface's pixels, which may be more than the window's points.
    const double sx = double(w) / window_w, sy = double(h) / window_h;
    const Rectangle screen = {int((bounds.x - x) * sx), int((bounds.y - y) * sy), int(bounds.w * sx + 1),
                              int(bounds.h * sy + 1)};
    return Intersection(all, screen);
}

// True when the surface holds nothing of the last drawing: a new surface
// (after a resize) starts empty, and a part that comes into view may hold
// nothing yet.
bool SurfaceDrawing::TakeSurface(SDL_Surface* surface, const Rectangle& visible) {
    const bool fresh = surface != surface_ || surface->w != surface_w_ || surface->h != surface_h_ ||
                       !SameRectangle(visible, visible_);
    surface_ = surface;
    surface_w_ = surface->w;
    surface_h_ = surface->h;
    visible_ = visible;
    return fresh;
}

// Black where the picture does not go, and every row of it to be written.
void SurfaceDrawing::Clear(SDL_Surface* surface, const Rectangle& visible) {
    const SDL_Rect fill = {visible.x, visible.y, visible.w, visible.h};
    SDL_FillRect(surface, &fill, SDL_MapRGB(surface->format, 0, 0, 0));
    scaler_.Forget();
}

// The picture scaled into the surface's 4:3 rectangle, as far as it can be
// seen; the rows written, counted from the rectangle's top.
std::vector<SharpScaler::Rows> SurfaceDrawing::Scale(const WindowPicture& picture, SDL_Surface* surface,
                                                     const Rectangle& rect, const Rectangle& visible) {
    if (picture.argb.empty() || rect.w <= 0 || rect.h <= 0) return {};
    scaler_.Prepare(picture.width, picture.height, rect.w, rect.h);
    scaler_.Clip({visible.x - rect.x, visible.y - rect.y, visible.w, visible.h});
    const Rectangle& part = scaler_.part();
    if (part.w <= 0 || part.h <= 0) return {};
    uint8_t* at = static_cast<uint8_t*>(surface->pixels) + size_t(rect.y + part.y) * size_t(surface->pitch) +
                  size_t(rect.x + part.x) * size_t(surface->format->BytesPerPixel);
    const uint32_t format = surface->format->format;
    if (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888)
        return scaler_.Scale(picture.argb.data(), at, surface->pitch);
    return ScaleAndConvert(picture, surface, at);
}

// For a surface in another pixel format: scaled into a buffer of our own,
// then the rows written converted into the surface from `at` on.
std::vector<SharpScaler::Rows> SurfaceDrawing::ScaleAndConvert(const WindowPicture& picture, SDL_Surface* surface,
                                                               uint8_t* at) {
    const Rectangle& part = scaler_.part();
    converted_.resize(size_t(part.w) * size_t(part.h));
    const std::vector<SharpScaler::Rows> written =
        scaler_.Scale(picture.argb.data(), reinterpret_cast<uint8_t*>(converted_.data()), part.w * 4);
    for (const SharpScaler::Rows& rows : written)
        SDL_ConvertPixels(part.w, rows.end - rows.first, SDL_PIXELFORMAT_ARGB8888,
                          &converted_[size_t(rows.first - part.y) * size_t(part.w)], part.w * 4,
                          surface->format->format, at + size_t(rows.first - part.y) * size_t(surface->pitch),
                          surface->pitch);
    return written;
}

// Everything that can be seen goes to the screen.
void SurfaceDrawing::ShowVisible(const SDL_Surface* surface, const Rectangle& visible) {
    if (SameRectangle(visible, {0, 0, surface->w, surface->h})) {
        SDL_UpdateWindowSurface(window_);
    } else {
        const SDL_Rect shown = {visible.x, visible.y, visible.w, visible.h};
        SDL_UpdateWindowSurfaceRects(window_, &shown, 1);
    }
}

// Only the rows written go to the screen, across the part drawn.
void SurfaceDrawing::ShowRows(const Rectangle& rect, const std::vector<SharpScaler::Rows>& written) {
    const Rectangle& part = scaler_.part();
    std::vector<SDL_Rect> changed;
    for (const SharpScaler::Rows& rows : written)
        changed.push_back({rect.x + part.x, rect.y + rows.first, part.w, rows.end - rows.first});
    if (!changed.empty()) SDL_UpdateWindowSurfaceRects(window_, changed.data(), int(changed.size()));
}

}  // namespace host
