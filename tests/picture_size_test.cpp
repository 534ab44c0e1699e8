// The one size a recording gives screens of several sizes, the pixel shape
// that shows it at 4:3, and the sizes of stills.
#include "platform/capture/picture_size.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/capture/recorded_run.h"
#include "platform/emulated/screen_picture.h"

namespace host {
void PrintTo(PictureSize size, std::ostream* out) { *out << size.width << "x" << size.height; }
}  // namespace host

namespace {

using host::PictureSize;

TEST(PictureSize, SmallestHoldingEveryScreenByWholePixelsShownAtFourThirds) {
    struct Case {
        std::vector<PictureSize> screens;
        PictureSize holding, pixel;
    };
    const Case kCases[] = {
        {{{320, 200}}, {320, 200}, {5, 6}},                            // mode 13h: each pixel 1.2 times as tall as wide
        {{{320, 200}, {640, 200}}, {640, 200}, {5, 12}},               // text as 8x8 glyphs: half as wide again
        {{{320, 200}, {720, 400}}, {2880, 400}, {5, 27}},              // text as 9x16 cells: 9x2 and 4x1 pixels
        {{{720, 400}, {320, 200}, {720, 400}}, {2880, 400}, {5, 27}},  // the order and repeats do not matter
        {{{1280, 960}}, {1280, 960}, {1, 1}},                          // 4:3 already
        {{{320, 240}}, {320, 240}, {1, 1}},
    };
    for (const Case& c : kCases) {
        const PictureSize holding = host::SmallestHolding(c.screens);
        EXPECT_EQ(holding.width, c.holding.width);
        EXPECT_EQ(holding.height, c.holding.height);
        for (const PictureSize& screen : c.screens) {
            EXPECT_EQ(holding.width % screen.width, 0);
            EXPECT_EQ(holding.height % screen.height, 0);
        }
        const PictureSize pixel = host::FourThirdsPixel(holding);
        EXPECT_EQ(pixel.width, c.pixel.width) << holding.width << "x" << holding.height;
        EXPECT_EQ(pixel.height, c.pixel.height) << holding.width << "x" << holding.height;
        // Shown: width x pixel width against height x pixel height is 4:3.
        EXPECT_EQ(int64_t(holding.width) * pixel.width * 3, int64_t(holding.height) * pixel.height * 4);
    }
}

// A still's size at each scale: mode 13h K x 320 wide at 4:3; the text
// screen the first 4:3 size as tall whose height is a multiple of 400.
TEST(PictureSize, StillSizesAtEachScale) {
    struct Case {
        int scale;
        PictureSize graphics, text;
    };
    const Case kCases[] = {
        {1, {320, 240}, {533, 400}},     {2, {640, 480}, {1067, 800}},    {3, {960, 720}, {1067, 800}},
        {4, {1280, 960}, {1600, 1200}},  {5, {1600, 1200}, {1600, 1200}}, {6, {1920, 1440}, {2133, 1600}},
        {7, {2240, 1680}, {2667, 2000}}, {8, {2560, 1920}, {2667, 2000}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale);
        EXPECT_EQ(host::StillSizeAtScale({320, 200}, c.scale), c.graphics);
        EXPECT_EQ(host::StillSizeAtScale({720, 400}, c.scale), c.text);
        EXPECT_EQ(host::StillSizeAtScale({720, 400}, c.scale).height % 400, 0);
    }
}

// The screens a lossless video is sized for are those the run shows: a
// keystroke ends it in the text screen, a Ctrl+Break leaves mode 13h on.
TEST(PictureSize, ScreensOfRunAreThoseTheRecordedRunShows) {
    using host::ScriptedInput;
    struct Case {
        const char* what;
        std::vector<ScriptedInput> inputs;
        int64_t last_frame;
    };
    const Case kCases[] = {
        {"no input", {}, 6},
        {"a key", {{4, false}}, 6},
        {"a break", {{4, true}}, 6},
        {"a key typed ahead", {{0, false}}, 6},
        {"a break typed ahead, before the program's handler", {{0, true}}, 6},
        {"a key and a break after one frame", {{4, false}, {4, true}}, 6},
        {"a break, then a key in the same frame", {{4, true}, {4, false}}, 6},
        {"a key before a break", {{3, false}, {5, true}}, 6},
        {"a break before a key", {{3, true}, {5, false}}, 6},
        {"a key typed ahead, a break at the first frame", {{0, false}, {1, true}}, 6},
        {"a key past the last frame", {{9, false}}, 6},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        host::RunScript script;
        script.inputs = c.inputs;
        std::vector<PictureSize> shown;
        host::RecordRun(script, c.last_frame, 3, [&](int64_t at) {
            const host::IndexedPicture screen = host::CaptureScreen(uint64_t(at));
            const PictureSize size = {screen.width, screen.height};
            if (std::find(shown.begin(), shown.end(), size) == shown.end()) shown.push_back(size);
            return true;
        });
        std::vector<PictureSize> named = host::ScreensOfRun(script, c.last_frame);
        const auto by_width = [](PictureSize a, PictureSize b) { return a.width < b.width; };
        std::sort(shown.begin(), shown.end(), by_width);
        std::sort(named.begin(), named.end(), by_width);
        EXPECT_EQ(named, shown);
    }
}

}  // namespace
