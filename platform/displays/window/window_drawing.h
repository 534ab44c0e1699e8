// The two ways zyk's window draws its picture: SDL's renderer where a GPU
// is behind it, our own sharp scaler into the window's surface where there
// is none (or only a software OpenGL). The window chooses one when it opens.
#ifndef ZYK_PLATFORM_DISPLAYS_WINDOW_WINDOW_DRAWING_H
#define ZYK_PLATFORM_DISPLAYS_WINDOW_WINDOW_DRAWING_H

#include <stdint.h>

#include <vector>

namespace host {

// The picture the window shows, through its palette: width x height pixels
// of 0xAARRGGBB, none before the first.
struct WindowPicture {
    std::vector<uint32_t> argb;
    int width = 0, height = 0;
};

class WindowDrawing {
public:
    WindowDrawing() = default;
    WindowDrawing(const WindowDrawing&) = delete;
    WindowDrawing& operator=(const WindowDrawing&) = delete;
    virtual ~WindowDrawing() = default;

    // The picture is a new one since the last Draw; `resized` when its size
    // changed too.
    virtual void PictureChanged(bool resized) = 0;
    // The GPU has lost what was kept on it.
    virtual void DeviceLost() = 0;
    // Draws the picture into the window: all of what can be seen when
    // `whole` (an exposure, a resize), otherwise what has changed.
    virtual void Draw(const WindowPicture& picture, bool whole) = 0;
    // Presents in step with the display's refresh, or not; true when the
    // presents now wait for the refresh.
    virtual bool SetVsync(bool on) = 0;
};

}  // namespace host

#endif
