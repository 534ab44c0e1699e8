// zyk-capture --gif: every second frame of the run, looping, with delays
// whose running sum keeps to the true time, and pictures equal to the stills.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/capture_pictures.h"
#include "tests/support/capture_runs.h"
#include "harness/child_process.h"

namespace {

using test::Capture;

constexpr double kVgaRate = 125875.0 / 1796.0;

TEST(GifCapture, FramesDelaysAndPicturesKeepToTheRun) {
    struct Shown {
        size_t gif_frame;
        std::string still;  // the still's arguments
    };
    struct Case {
        std::string args;
        int width, height;
        size_t gif_frames;
        int intro_frames;  // how long it lasts, in the run's frames
        std::vector<Shown> shown;
        double rate = kVgaRate;     // the run's frames a second
        size_t paced = gif_frames;  // the frames one in two of the run's; each later one a blink of the cursor
        int blinks_from = 0;        // the run's frame where the blink before those began
    };
    const Case kCases[] = {
        // 100 frames, then two seconds of "made by ZYK" with the cursor
        // blinking: 17 changes, every 8 frames of the 140.
        {"--clock 21:13:09.51 --key 100 --scale 1",
         320,
         240,
         51 + 17,
         100 + 140,
         {{0, "--clock 21:13:09.51 --frame 1 --scale 1"},
          {10, "--clock 21:13:09.51 --frame 21 --scale 1"},
          {49, "--clock 21:13:09.51 --frame 99 --scale 1"},
          {50, "--clock 21:13:09.51 --key 100 --frame 101 --scale 1"},
          {51, "--clock 21:13:09.51 --key 100 --frame 105 --scale 1"}},  // the cursor off
         kVgaRate,
         51,
         96},
        // Cut off while it runs: no end screen.
        {"--seconds 2 --scale 1", 320, 240, 70, 140, {{69, "--frame 139 --scale 1"}}},
        // Broken off: the graphics screen with the break's echo stays.
        {"--break 31 --frames 40",
         640,
         480,
         17,
         31 + 140,
         {{15, "--frame 31 --scale 2"}, {16, "--break 31 --frame 33 --scale 2"}}},
        // Timed to a 60 Hz refresh: the same frames, 30 a second, and the
        // end screen two seconds of those, 15 blinks.
        {"--clock 21:13:09.51 --key 100 --scale 1 --refresh 60",
         320,
         240,
         51 + 15,
         100 + 120,
         {{10, "--clock 21:13:09.51 --frame 21 --scale 1"},
          {50, "--clock 21:13:09.51 --key 100 --frame 101 --scale 1"}},
         60,
         51,
         96},
        // The fastest a GIF is played: 50 pictures a second.
        {"--seconds 2 --scale 1 --refresh 100", 320, 240, 100, 200, {{99, "--frame 199 --scale 1"}}, 100},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.args);
        const std::string dir = test::TempDir("gif");
        const std::string out = dir + "/run.gif";
        const test::Outcome result = Capture("--gif " + out + " " + c.args);
        ASSERT_EQ(result.code, 0) << result.err;
        const test::Gif gif = test::ReadGif(out);
        ASSERT_TRUE(gif.read);
        EXPECT_EQ(gif.width, c.width);
        EXPECT_EQ(gif.height, c.height);
        EXPECT_TRUE(gif.loops_forever);
        ASSERT_EQ(gif.frames.size(), c.gif_frames);
        // Frame j shows run frame 2j + 1, from 2j frames' time on; on the
        // text screen a frame lasts while the cursor does not change, 8 frames.
        int shown_until = 0;
        for (size_t j = 0; j < gif.frames.size(); ++j) {
            const int start = j < c.paced ? int(2 * j) : c.blinks_from + 8 * int(j - c.paced + 1);
            const double true_start = 100.0 * start / c.rate;
            ASSERT_LE(std::fabs(shown_until - true_start), 1.0) << "frame " << j;
            EXPECT_GE(gif.frames[j].delay, 2) << "frame " << j;
            shown_until += gif.frames[j].delay;
        }
        EXPECT_LE(std::fabs(shown_until - 100.0 * c.intro_frames / c.rate), 1.0);
        for (const Shown& s : c.shown) {
            SCOPED_TRACE(s.still);
            const std::vector<uint8_t> still = test::RecordedStill(dir, s.still);
            ASSERT_EQ(still.size(), gif.frames[s.gif_frame].rgb.size());
            EXPECT_TRUE(still == gif.frames[s.gif_frame].rgb) << "GIF frame " << s.gif_frame;
        }
        std::remove(out.c_str());
        EXPECT_EQ(test::FilesIn(dir), std::vector<std::string>{});
        test::RunShell("rm -rf '" + dir + "'");
    }
}

}  // namespace
