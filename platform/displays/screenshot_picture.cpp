#include "platform/displays/screenshot_picture.h"

#include <stddef.h>
#include <stdint.h>

#include <cstring>
#include <vector>

#include "platform/displays/sharp_scaling.h"

namespace host {

std::vector<uint8_t> ScreenshotRgba(const IndexedPicture& screen) {
    std::vector<uint8_t> rgba;
    if (screen.width <= 0 || screen.height <= 0) return rgba;
    // The scaler mixes each of four 8-bit channels alike, whatever their
    // order: given them in memory order red, green, blue, opaque, it gives
    // them back so.
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t bytes[4] = {screen.palette[i][0], screen.palette[i][1], screen.palette[i][2], 255};
        // Copied as bytes rather than built with shifts, so that red comes first in memory on a
        // machine of either byte order.
        std::memcpy(&colours[i], bytes, 4);
    }
    std::vector<uint32_t> source(screen.pixels.size());
    for (size_t k = 0; k < source.size(); ++k) source[k] = colours[screen.pixels[k]];
    SharpScaler scaler;
    scaler.Prepare(screen.width, screen.height, kScreenshotWidth, kScreenshotHeight);
    rgba.resize(size_t(kScreenshotWidth) * kScreenshotHeight * 4);
    scaler.Scale(source.data(), rgba.data(), kScreenshotWidth * 4);
    return rgba;
}

RgbPicture ScreenshotPicture(const IndexedPicture& screen) {
    RgbPicture shot;
    const std::vector<uint8_t> rgba = ScreenshotRgba(screen);
    if (rgba.empty()) return shot;
    shot.width = kScreenshotWidth;
    shot.height = kScreenshotHeight;
    shot.pixels.resize(rgba.size() / 4 * 3);
    // Pixel 2, for example, goes from bytes 8 to 10 into bytes 6 to 8.
    for (size_t k = 0; k < rgba.size() / 4; ++k) std::memcpy(&shot.pixels[3 * k], &rgba[4 * k], 3);
    return shot;
}

}  // namespace host
