#include "platform/emulated/screen_picture.h"

#include <algorithm>

#include "platform/emulated/emulated_pc.h"

namespace host {

IndexedPicture CaptureScreen() {
    const Machine& pc = Pc();
    IndexedPicture picture;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) picture.palette[i][c] = DacTo8Bit(pc.dac[i][c]);
    if (!IsTextMode(pc.mode)) {
        picture.width = kScreenWidth;
        picture.height = kScreenHeight;
        picture.pixels.assign(pc.plane, pc.plane + kScreenWidth * kScreenHeight);
        return picture;
    }
    picture.width = kTextColumns * 8;
    picture.height = kTextRows * 8;
    picture.pixels.assign(size_t(picture.width) * picture.height, 0);
    for (int row = 0; row < kTextRows; ++row) {
        for (int column = 0; column < kTextColumns; ++column) {
            const uint8_t character = TextCharacterAt(row, column);
            const uint8_t attribute = TextAttributeAt(row, column);
            const uint8_t ink = TextColourEntry(attribute & 15), paper = TextColourEntry((attribute >> 4) & 7);
            for (int r = 0; r < 8; ++r) {
                const uint8_t bits = character < 128 ? pc.font[character * 8 + r] : 0;
                for (int c = 0; c < 8; ++c)
                    picture.pixels[size_t(row * 8 + r) * picture.width + column * 8 + c] =
                        (bits >> (7 - c)) & 1 ? ink : paper;
            }
        }
    }
    return picture;
}

IndexedPicture ScaleToFourThirds(const IndexedPicture& picture, int scale) {
    IndexedPicture scaled;
    std::copy(&picture.palette[0][0], &picture.palette[0][0] + 256 * 3, &scaled.palette[0][0]);
    scaled.width = kScreenWidth * scale;
    scaled.height = scaled.width * 3 / 4;
    scaled.pixels.resize(size_t(scaled.width) * scaled.height);
    // Which source column each output column shows, worked out once; a row
    // that shows the same source row as the one above is a copy of it.
    std::vector<int> from_x(size_t(scaled.width));
    for (int x = 0; x < scaled.width; ++x) from_x[size_t(x)] = x * picture.width / scaled.width;
    int previous_y = -1;
    for (int y = 0; y < scaled.height; ++y) {
        const int from_y = y * picture.height / scaled.height;
        uint8_t* row = scaled.pixels.data() + size_t(y) * scaled.width;
        if (from_y == previous_y) {
            std::copy(row - scaled.width, row, row);
            continue;
        }
        const uint8_t* source = picture.pixels.data() + size_t(from_y) * picture.width;
        for (int x = 0; x < scaled.width; ++x) row[x] = source[from_x[size_t(x)]];
        previous_y = from_y;
    }
    return scaled;
}

void ToArgb(const IndexedPicture& picture, std::vector<uint32_t>* argb) {
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | uint32_t(picture.palette[i][0]) << 16 | uint32_t(picture.palette[i][1]) << 8 |
                     picture.palette[i][2];
    argb->resize(picture.pixels.size());
    for (size_t k = 0; k < picture.pixels.size(); ++k) (*argb)[k] = palette[picture.pixels[k]];
}

}  // namespace host
