// Sizes of pictures, and the one size a recording gives screens of several
// sizes (mode 13h, then the text screen after a key) without smearing any.
#ifndef ZYK_PLATFORM_CAPTURE_PICTURE_SIZE_H
#define ZYK_PLATFORM_CAPTURE_PICTURE_SIZE_H

#include <stdint.h>

#include <numeric>
#include <vector>

#include "platform/emulated/four_thirds.h"

namespace host {

// The smallest size that holds each of `screens` exactly: on each axis a
// whole number of its pixels for each of theirs (the least common multiple).
inline PictureSize SmallestHolding(const std::vector<PictureSize>& screens) {
    int64_t width = 1, height = 1;
    for (const PictureSize& screen : screens) {
        width = width / std::gcd(width, int64_t(screen.width)) * screen.width;
        height = height / std::gcd(height, int64_t(screen.height)) * screen.height;
    }
    return {int(width), int(height)};
}

// A still's size at `scale` (1..8) as seen at 4:3: mode 13h's 320x200
// scale x 320 wide; a text screen at the first 4:3 size as tall whose
// height is a whole multiple of its own (400 lines: 1600x1200 at 4 and 5).
inline PictureSize StillSizeAtScale(PictureSize screen, int scale) {
    const PictureSize four_thirds = FourThirdsAtScale(scale);
    if (screen.height == kScreenHeight) return four_thirds;
    const int height = four_thirds.height;
    const int lines = (height + screen.height - 1) / screen.height * screen.height;
    return {(lines * 4 + 1) / 3, lines};
}

}  // namespace host

#endif
