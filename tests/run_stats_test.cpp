// A live run's figures: how evenly its pictures came against the display's
// refresh, and the line a run adds to ZYK_PACE_LOG for each pace it takes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "platform/live_run/run_stats.h"
#include "harness/child_process.h"

namespace {

using host::PictureTiming;
using host::RefreshRate;
using Clock = PictureTiming::Clock;

// Presents `count` pictures, one frame each, `apart` seconds after each other
// from `*at` on, each `jitter` seconds late every other picture (a present
// that returns a little after its refresh).
void PresentEvenly(PictureTiming* timing, uint64_t* frame, Clock::time_point* at, int count, double apart,
                   double jitter = 0) {
    for (int k = 0; k < count; ++k) {
        const double late = k % 2 ? jitter : 0;
        timing->Presented(false, ++*frame,
                          *at + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(late)));
        *at += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(apart));
    }
}

double Share(const std::string& text) { return std::stod(text); }

TEST(PictureTiming, CountsThePicturesNotShownTheUsualRefreshesAfterTheLast) {
    struct Case {
        const char* what;
        RefreshRate display, pace;
        double apart;      // seconds between pictures
        double jitter;     // how late every other present returns
        double low, high;  // the display judder expected
    };
    const RefreshRate k59_895 = {6812500, 113741};  // cvt's "60 Hz" at 1280x1024
    const Case kCases[] = {
        {"in step at 60 Hz", {60, 1}, {60, 1}, 1.0 / 60, 0.004, 0, 0},
        {"in step every other refresh at 144 Hz", {144, 1}, {72, 1}, 1.0 / 72, 0.003, 0, 0},
        {"the exact rate of a 59.895 Hz screen", k59_895, k59_895, 1 / k59_895.Hz(), 0.002, 0, 0},
        // 0.105 pictures a second too many: one in 570 shares a refresh.
        {"the rounded rate on a 59.895 Hz screen", k59_895, {60, 1}, 1.0 / 60, 0, 0.0005, 0.004},
        // One picture in seven shares a refresh with the next.
        {"the VGA's pace on a 60 Hz screen", {60, 1}, host::kVgaRefresh, 1 / host::kVgaRefresh.Hz(), 0, 0.13, 0.16},
        // One in five is shown for two refreshes.
        {"60 Hz on a 72 Hz screen", {72, 1}, {60, 1}, 1.0 / 60, 0, 0.19, 0.21},
    };
    for (const Case& c : kCases) {
        PictureTiming timing;
        timing.Paced(c.display, c.pace);
        uint64_t frame = 0;
        Clock::time_point at;
        PresentEvenly(&timing, &frame, &at, 6000, c.apart, c.jitter);
        const host::RunStats stats = timing.Stats("window", frame, 100, "", 0, 0);
        EXPECT_EQ(stats.display_refresh, host::RateFraction(c.display)) << c.what;
        const double judder = Share(stats.display_judder);
        EXPECT_GE(judder, c.low) << c.what;
        EXPECT_LE(judder, c.high) << c.what;
        // The frames each picture moves on say nothing of it: always one.
        EXPECT_EQ(stats.judder, 0) << c.what;
    }
}

TEST(PictureTiming, CountsAgainstANewDisplayRefreshFromItsFirstPicture) {
    PictureTiming timing;
    uint64_t frame = 0;
    Clock::time_point at;
    timing.Paced({60, 1}, {60, 1});
    PresentEvenly(&timing, &frame, &at, 300, 1.0 / 60);
    // The mode changes a third of a refresh later than the beat.
    at += std::chrono::milliseconds(5);
    timing.Paced({70, 1}, {70, 1});
    PresentEvenly(&timing, &frame, &at, 700, 1.0 / 70);
    const host::RunStats stats = timing.Stats("window", frame, 14, "", 0, 0);
    EXPECT_EQ(stats.display_refresh, "70/1");
    EXPECT_EQ(Share(stats.display_judder), 0);
}

TEST(PictureTiming, SaysNothingAgainstADisplayThatStatesNoRefresh) {
    PictureTiming timing;
    timing.Paced({0, 1}, host::kVgaRefresh);
    uint64_t frame = 0;
    Clock::time_point at;
    PresentEvenly(&timing, &frame, &at, 300, 1 / 61.0);
    const std::string text = host::FormatRunStats(timing.Stats("window", frame, 5, "", 0, 0));
    EXPECT_NE(text.find("\ndisplay_refresh -\ndisplay_judder -\n"), std::string::npos) << text;
}

TEST(PaceLog, AddsALineForEachPaceTaken) {
    const std::string folder = test::TempDir("pace-log");
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "/pace";
    ASSERT_EQ(setenv("ZYK_PACE_LOG", path.c_str(), 1), 0);
    const double before = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
    host::LogPace(host::kVgaRefresh, 0, {6812500, 113741});
    host::LogPace({671875, 9621}, 1, {671875, 9621});
    host::LogPace(host::kVgaRefresh, 0, {0, 1});
    const double after = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
    unsetenv("ZYK_PACE_LOG");
    std::istringstream lines(test::ReadFile(path));
    const char* kExpected[] = {"125875/1796 0 6812500/113741", "671875/9621 1 671875/9621", "125875/1796 0 -"};
    std::string line;
    for (const char* expected : kExpected) {
        ASSERT_TRUE(std::getline(lines, line)) << "no line for " << expected;
        const size_t space = line.find(' ');
        ASSERT_NE(space, std::string::npos) << line;
        // The time is the steady clock's, as another process reads it.
        const double seconds = std::stod(line.substr(0, space));
        EXPECT_GE(seconds, std::floor(before * 1e6) / 1e6) << line;
        EXPECT_LE(seconds, after) << line;
        EXPECT_EQ(line.substr(space + 1), expected);
    }
    EXPECT_FALSE(std::getline(lines, line)) << "one line too many: " << line;
    unlink(path.c_str());
    rmdir(folder.c_str());
}

}  // namespace
