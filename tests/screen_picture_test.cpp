// Scaling a screen to 4:3: every output pixel shows the source pixel that its
// top-left corner falls in, for the graphics and the text screen at every scale.
#include <gtest/gtest.h>

#include "platform/emulated/emulated_pc.h"
#include "platform/emulated/screen_picture.h"

namespace {

TEST(ScreenPicture, ScalingIsNearestNeighbourAtEveryScale) {
    const int kWidths[] = {host::kScreenWidth, host::kTextColumns * 8};
    for (const int width : kWidths) {
        host::IndexedPicture source;
        source.width = width;
        source.height = 200;
        source.pixels.resize(size_t(width) * 200);
        // Neighbours differ, so any pixel taken from the wrong place shows.
        for (size_t i = 0; i < source.pixels.size(); ++i) source.pixels[i] = uint8_t((i * 7 + i / width * 13) % 251);
        source.palette[3][1] = 99;
        for (int scale = 1; scale <= 8; ++scale) {
            SCOPED_TRACE(testing::Message() << width << " wide, scale " << scale);
            const host::IndexedPicture scaled = host::ScaleToFourThirds(source, scale);
            ASSERT_EQ(scaled.width, 320 * scale);
            ASSERT_EQ(scaled.height, 240 * scale);
            EXPECT_EQ(scaled.palette[3][1], 99);
            int wrong = 0;
            for (int y = 0; y < scaled.height; ++y)
                for (int x = 0; x < scaled.width; ++x) {
                    const int from_x = int(int64_t(x) * width / scaled.width);
                    const int from_y = int(int64_t(y) * 200 / scaled.height);
                    wrong +=
                        scaled.pixels[size_t(y) * scaled.width + x] != source.pixels[size_t(from_y) * width + from_x];
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

}  // namespace
