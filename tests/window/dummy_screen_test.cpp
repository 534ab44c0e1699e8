// zyk's window on a screen that states its refresh: Xorg's dummy driver with
// cvt's modes. The pace zyk takes for each mode, exact; a change of mode
// followed while it runs, in the window and as a screensaver; and a pace
// never run ahead of, whatever the presents do.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/child_process.h"
#include "x_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using xtest::Environment;

// The exact rates of the modes, as RandR states them (dot clock over the
// whole frame) and as zyk writes fractions.
constexpr char kVga[] = "125875/1796";
constexpr char k60[] = "6812500/113741";  // 59.895 Hz
constexpr char k70[] = "671875/9621";     // 69.834 Hz
constexpr char k72[] = "415625/5778";     // 71.932 Hz
constexpr char k75[] = "2890625/38592";   // 74.902 Hz
constexpr char k120[] = "14500/121";      // 119.835 Hz
constexpr char k140[] = "2468750/17649";  // 139.880 Hz
constexpr char k144[] = "1484375/10323";  // 143.793 Hz
constexpr char k240[] = "859375/3584";    // 239.781 Hz

// How long the runs that measure their pace go on at least. Their bounds
// hold for a run of any length; the length lets a fault show.
constexpr auto kMeasuredRun = std::chrono::seconds(3);

// A line of ZYK_PACE_LOG: "SECONDS PACE K DISPLAY", without the time.
std::string PaceOf(const std::string& line) { return line.substr(line.find(' ') + 1); }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string StatValue(const std::string& stats, const std::string& key) {
    for (const std::string& line : Lines(stats))
        if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
    return "";
}

double Fraction(const std::string& text) {
    const size_t slash = text.find('/');
    return slash == std::string::npos ? 0 : std::stod(text.substr(0, slash)) / std::stod(text.substr(slash + 1));
}

class DummyScreen : public ::testing::Test {
protected:
    void TearDown() override {
        if (!folder_.empty()) {
            unlink(stats().c_str());
            unlink(pace_log().c_str());
            rmdir(folder_.c_str());
        }
    }

    // Starts the screen in the modes at `rates`, the first one current.
    void StartScreen(const std::vector<int>& rates) {
        std::string error;
        bool cannot_start = false;
        if (!xorg_.Start(rates, &error, &cannot_start)) {
            if (cannot_start) GTEST_SKIP() << "Xorg cannot start here: " << error;
            FAIL() << error;
        }
        folder_ = test::TempDir("dummy-screen");
        ASSERT_FALSE(folder_.empty());
    }

    std::string stats() const { return folder_ + "/stats"; }
    std::string pace_log() const { return folder_ + "/pace"; }

    // Starts zyk on the screen and waits for its window.
    void StartZyk(const std::vector<std::string>& arguments, const Environment& extra = {}) {
        Environment env = {"DISPLAY=" + xorg_.display(), "WAYLAND_DISPLAY",      "SDL_VIDEODRIVER",
                           "SDL_RENDER_DRIVER",          "ZYK_STATS=" + stats(), "ZYK_PACE_LOG=" + pace_log()};
        env.insert(env.end(), extra.begin(), extra.end());
        std::string error;
        ASSERT_TRUE(zyk_.Start(env, &error, arguments)) << error;
        window_ = xtest::FindZykWindow(xorg_.display(), &zyk_, xtest::kStartSeconds, &error);
        ASSERT_NE(window_, 0u) << error;
    }

    // Waits for the pace log's line number `n` (from 1) and checks it.
    void AwaitPace(size_t n, const std::string& expected) {
        const auto deadline = Clock::now() + std::chrono::seconds(int(xtest::kStartSeconds));
        std::vector<std::string> lines;
        while ((lines = Lines(test::ReadFile(pace_log()))).size() < n) {
            ASSERT_TRUE(zyk_.Running()) << "zyk ended before it took pace " << n << " (" << expected << ")";
            ASSERT_LT(Clock::now(), deadline) << "no pace " << expected << "; the log: " << test::ReadFile(pace_log());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(PaceOf(lines[n - 1]), expected) << "pace " << n;
    }

    // Ends the run with a key and leaves its end screen with another; the
    // run's ZYK_STATS.
    std::string End() {
        PressKey("Escape");
        const auto deadline = Clock::now() + std::chrono::seconds(int(xtest::kStartSeconds));
        bool ended = false;
        while (!ended && zyk_.Running() && Clock::now() < deadline) {
            ended = zyk_.TerminalSoFar().find("made by ZYK\r\n") != std::string::npos;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(ended) << "no end of the run on the terminal: " << zyk_.TerminalSoFar();
        PressKey("space");
        std::string how;
        EXPECT_EQ(zyk_.Wait(xtest::kEndSeconds, &how), 0) << how;
        EXPECT_EQ(zyk_.err(), "");
        return test::ReadFile(stats());
    }

    void PressKey(const std::string& key) {
        std::string error;
        EXPECT_TRUE(
            xtest::Xdotool(xorg_.display(), {"windowfocus", "--sync", std::to_string(window_), "key", key}, &error))
            << error;
    }

    // Lets the run go on for kMeasuredRun at least, as long as it runs.
    void LetItRun() {
        const auto until = Clock::now() + kMeasuredRun;
        while (Clock::now() < until && zyk_.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(zyk_.Running()) << "zyk ended by itself";
    }

    xtest::XorgDummy xorg_;
    xtest::ZykProcess zyk_;
    std::string folder_;
    unsigned long window_ = 0;
};

// ---- The pace for each mode ------------------------------------------------

struct ModeCase {
    const char* name;
    int hz;  // cvt's mode
    std::vector<std::string> arguments;
    const char* pace;  // as a fraction
    int refreshes;     // of the screen's a frame; 0: by the clock
    const char* display;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class DummyScreenMode : public DummyScreen, public ::testing::WithParamInterface<ModeCase> {};

// By default the screen's own rate (or half of it) where that is within 3 %
// of the VGA's, else the VGA's; with --refresh display the screen's, or a
// half or a third of it. Each exact, as the mode runs, not in whole hertz.
TEST_P(DummyScreenMode, PacesAtTheScreensExactRate) {
    const ModeCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartScreen({c.hz}));
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(StartZyk(c.arguments));
    const std::string pace = std::string(c.pace) + " " + std::to_string(c.refreshes) + " " + c.display;
    ASSERT_NO_FATAL_FAILURE(AwaitPace(1, pace));
    const std::string record = End();
    EXPECT_EQ(StatValue(record, "refresh_exact"), c.pace) << record;
    EXPECT_EQ(StatValue(record, "display_refresh"), c.display) << record;
    EXPECT_EQ(Lines(test::ReadFile(pace_log())).size(), 1u) << "the pace changed: " << test::ReadFile(pace_log());
}

const std::vector<std::string> kDisplay = {"--refresh", "display"};

INSTANTIATE_TEST_SUITE_P(Modes, DummyScreenMode,
                         ::testing::Values(ModeCase{"Sixty", 60, {}, kVga, 0, k60},
                                           ModeCase{"SixtyDisplay", 60, kDisplay, k60, 1, k60},
                                           ModeCase{"Seventy", 70, {}, k70, 1, k70},
                                           ModeCase{"SeventyTwo", 72, {}, k72, 1, k72},
                                           ModeCase{"SeventyTwoVga", 72, {"--refresh", "vga"}, kVga, 0, k72},
                                           ModeCase{"SeventyTwoAsked60", 72, {"--refresh", "60"}, "60/1", 0, k72},
                                           ModeCase{"SeventyFive", 75, {}, kVga, 0, k75},
                                           ModeCase{"SeventyFiveDisplay", 75, kDisplay, k75, 1, k75},
                                           ModeCase{"OneTwenty", 120, {}, kVga, 0, k120},
                                           ModeCase{"OneTwentyDisplay", 120, kDisplay, "7250/121", 2, k120},
                                           ModeCase{"OneForty", 140, {}, "1234375/17649", 2, k140},
                                           ModeCase{"OneFortyFour", 144, {}, "1484375/20646", 2, k144},
                                           ModeCase{"TwoForty", 240, {}, kVga, 0, k240},
                                           ModeCase{"TwoFortyDisplay", 240, kDisplay, "859375/10752", 3, k240}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// ---- A change of mode ------------------------------------------------------

struct ChangeCase {
    const char* name;
    std::vector<std::string> arguments;
    int from, to;                // cvt's modes
    const char *before, *after;  // the paces, as ZYK_PACE_LOG has them
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class DummyScreenChange : public DummyScreen, public ::testing::WithParamInterface<ChangeCase> {};

// xrandr's mode change while zyk runs: the new pace is taken (SDL goes on
// reporting the old mode), and the run ends at it.
TEST_P(DummyScreenChange, FollowsTheScreensNewMode) {
    const ChangeCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartScreen({c.from, c.to}));
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(StartZyk(c.arguments));
    ASSERT_NO_FATAL_FAILURE(AwaitPace(1, c.before));
    std::string error;
    ASSERT_TRUE(xorg_.SetMode(c.to, &error)) << error;
    ASSERT_NO_FATAL_FAILURE(AwaitPace(2, c.after));
    const std::string record = End();
    const std::string after = c.after;
    EXPECT_EQ(StatValue(record, "refresh_exact"), after.substr(0, after.find(' '))) << record;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, DummyScreenChange,
    ::testing::Values(
        ChangeCase{"DefaultSixtyToSeventy", {}, 60, 70, "125875/1796 0 6812500/113741", "671875/9621 1 671875/9621"},
        ChangeCase{"DisplaySeventyToSixty", kDisplay, 70, 60, "671875/9621 1 671875/9621",
                   "6812500/113741 1 6812500/113741"},
        ChangeCase{"DefaultSeventyTwoToOneFortyFour",
                   {},
                   72,
                   144,
                   "415625/5778 1 415625/5778",
                   "1484375/20646 2 1484375/10323"}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// The screensaver keeps the clock, at the pace the screen's mode gives, and
// takes a new mode's as the window does.
TEST_F(DummyScreen, TheScreensaverFollowsTheScreensNewMode) {
    ASSERT_NO_FATAL_FAILURE(StartScreen({60, 72}));
    if (IsSkipped()) return;
    xtest::ClientWindow window;
    std::string error;
    ASSERT_TRUE(window.Create(xorg_.display(), 640, 400, &error)) << error;
    ASSERT_TRUE(zyk_.Start({"DISPLAY=" + xorg_.display(), "XSCREENSAVER_WINDOW", "ZYK_PACE_LOG=" + pace_log()}, &error,
                           {"--window-id", std::to_string(window.id())}))
        << error;
    ASSERT_NO_FATAL_FAILURE(AwaitPace(1, "125875/1796 0 6812500/113741"));
    ASSERT_TRUE(xorg_.SetMode(72, &error)) << error;
    ASSERT_NO_FATAL_FAILURE(AwaitPace(2, "415625/5778 0 415625/5778"));
    ASSERT_EQ(kill(zyk_.pid(), SIGTERM), 0);
    std::string how;
    EXPECT_EQ(zyk_.Wait(xtest::kEndSeconds, &how), 0) << how;
    EXPECT_EQ(zyk_.err(), "");
}

// ---- The pace kept ---------------------------------------------------------

struct RunCase {
    const char* name;
    int hz;
    std::vector<std::string> arguments;
    Environment env;
    const char* pace;
    const char* drawing;  // how ZYK_STATS's drawing starts
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class DummyScreenRun : public DummyScreen, public ::testing::WithParamInterface<RunCase> {};

// A run never goes faster than its pace: not in step with SDL's OpenGL
// renderer, whose presents here return irregularly and some at once, nor by
// the clock on the window's surface. No frame comes before it is due, so
// over the whole run the frames a second are the pace at most, to the
// figures' rounding; a busy machine can only slow it.
TEST_P(DummyScreenRun, NeverRunsAheadOfItsPace) {
    const RunCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartScreen({c.hz}));
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(StartZyk(c.arguments, c.env));
    ASSERT_NO_FATAL_FAILURE(LetItRun());
    const std::string record = End();
    EXPECT_EQ(StatValue(record, "refresh_exact"), c.pace) << record;
    EXPECT_EQ(StatValue(record, "drawing").rfind(c.drawing, 0), 0u) << record;
    const double frames = std::stod(StatValue(record, "frames")), seconds = std::stod(StatValue(record, "seconds"));
    EXPECT_LE(frames / seconds, Fraction(c.pace) * (1 + 1e-5)) << record;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DummyScreenRun,
    ::testing::Values(RunCase{"OpenGlAtOneFortyFour", 144, {}, {"SDL_RENDER_DRIVER=opengl"}, "1484375/20646", "opengl"},
                      RunCase{"OpenGlAtSeventyTwo", 72, {}, {"SDL_RENDER_DRIVER=opengl"}, k72, "opengl"},
                      RunCase{"SurfaceAtSixty", 60, kDisplay, {}, k60, "window surface"}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// The judder against the screen: at the VGA's pace on a 59.895 Hz screen,
// 70.086 pictures a second come to 59.895 refreshes, so at least one in
// seven shares its refresh with another, however evenly the frames moved on.
TEST_F(DummyScreen, MeasuresJudderAgainstTheScreensRefresh) {
    ASSERT_NO_FATAL_FAILURE(StartScreen({60}));
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(StartZyk({}));
    ASSERT_NO_FATAL_FAILURE(LetItRun());
    const std::string record = End();
    EXPECT_EQ(StatValue(record, "display_refresh"), k60) << record;
    EXPECT_GE(std::stod(StatValue(record, "display_judder")), 0.10) << record;
}

}  // namespace
