// zyk as a screensaver hack on a private X server: drawing into a window
// another client made, or into the root window, the very pictures
// zyk-capture makes of a run started at the same time of day, reading no key
// and no mouse, ended by SIGTERM with exit code 0 and nothing said.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/capture_runs.h"
#include "window_pictures.h"
#include "x_session.h"

namespace {

using xtest::Environment;
using xtest::Picture;
using Clock = std::chrono::steady_clock;

// Two evenings whose runs differ in tint and message: yellow with the
// first message, blue with the third.
constexpr ClockTime kEvening = {21, 13, 11, 0};
constexpr ClockTime kLaterEvening = {21, 13, 15, 0};

// zyk's frames come no sooner than the VGA's 70.086 a second, the fastest
// rate these runs are paced at.
constexpr double kMostFramesASecond = 70.1;

std::string ClockText(ClockTime t) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", t.hour, t.minute, t.second, t.hundredths);
    return text;
}

// zyk's wall clock held at `clock` on 24 December 2026 by libfaketime, in a
// zone an hour east of UTC (the time is given as seconds since 1970, so
// zyk must read it as local time to see `clock`). The monotonic clock that
// paces the frames is left running. libfaketime comes before
// AddressSanitizer's runtime in a sanitizer build; that is fine here.
Environment ClockHeldAt(ClockTime clock) {
    constexpr long kChristmasEveUtc = 1798070400;  // 2026-12-24 00:00:00 UTC
    const long at = kChristmasEveUtc + (clock.hour * 60L + clock.minute) * 60 + clock.second - 3600;
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {"LD_PRELOAD=" ZYK_FAKETIME_LIBRARY,
            "FAKETIME_FMT=%s",
            "FAKETIME=" + std::to_string(at),
            "FAKETIME_DONT_FAKE_MONOTONIC=1",
            "TZ=CET-1",
            std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"};
}

std::string Hex(unsigned long id) {
    std::ostringstream text;
    text << "0x" << std::hex << id;
    return text.str();
}

// How zyk is told where to draw.
enum class Target { kClientWindow, kRoot };

struct WayCase {
    const char* name;
    Target target;
    // {} stands for the client window's id in decimal, {x} in hexadecimal.
    std::vector<std::string> arguments;
    std::string xscreensaver_window;  // "" leaves it unset
    std::string err = "";             // what zyk says on standard error
    ClockTime clock = kEvening;       // the local time zyk starts at
};

void PrintTo(const WayCase& c, std::ostream* os) { *os << c.name; }

class Screensaver : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        dir_ = test::TempDir("screensaver");
        ASSERT_FALSE(dir_.empty());
        ASSERT_TRUE(xvfb_.Start(&error)) << error;
        ASSERT_TRUE(client_.Create(xvfb_.display(), 1000, 600, &error)) << error;
    }

    void TearDown() override {
        if (!dir_.empty()) rmdir(dir_.c_str());
    }

    std::string Fill(const std::string& text) const {
        if (text == "{}") return std::to_string(client_.id());
        if (text == "{x}") return Hex(client_.id());
        return text;
    }

    void StartZyk(const std::vector<std::string>& arguments, const std::string& xscreensaver_window, ClockTime clock) {
        ASSERT_TRUE(std::string(ZYK_FAKETIME_LIBRARY) != "" && access(ZYK_FAKETIME_LIBRARY, R_OK) == 0)
            << "libfaketime is not installed (apt-get install faketime)";
        Environment env = {"DISPLAY=" + xvfb_.display(), "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "ZYK_STATS"};
        env.push_back(xscreensaver_window.empty() ? "XSCREENSAVER_WINDOW"
                                                  : "XSCREENSAVER_WINDOW=" + Fill(xscreensaver_window));
        for (const std::string& held : ClockHeldAt(clock)) env.push_back(held);
        std::vector<std::string> filled;
        for (const std::string& argument : arguments) filled.push_back(Fill(argument));
        std::string error;
        clock_ = clock;
        started_ = Clock::now();
        ASSERT_TRUE(zyk_.Start(env, &error, filled)) << error;
    }

    // Photographs the window until it shows, sharp at 4:3, a frame later
    // than *frame of the run that zyk-capture makes at zyk's clock, and sets
    // *frame to it; or until the time is up. A photograph taken while zyk
    // was between the rows of one frame shows none, so it takes another.
    void AwaitFrame(unsigned long window, int w, int h, int64_t* frame) {
        const auto deadline = Clock::now() + std::chrono::seconds(int(xtest::kStartSeconds));
        std::string problem = "no screenshot";
        while (Clock::now() < deadline) {
            Picture shot;
            std::string error;
            ASSERT_TRUE(xtest::Screenshot(xvfb_.display(), window, &shot, &error)) << error;
            const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
            problem = shot.width == w && shot.height == h
                          ? xtest::CheckPicture(shot)
                          : "the window is " + std::to_string(shot.width) + "x" + std::to_string(shot.height);
            std::vector<uint8_t> plane;
            int64_t shown = 0;
            if (problem.empty()) {
                ASSERT_TRUE(xtest::SamplePlane(shot, &plane, &problem)) << problem;
                // zyk shows frame n no sooner than n periods after it starts.
                const int64_t most = int64_t(seconds * kMostFramesASecond) + 1;
                shown = xtest::FrameShowing(clock_, plane, *frame + 1, most, &problem);
            }
            if (shown) {
                *frame = shown;
                const std::string capture = "--clock " + ClockText(clock_) + " --frame " + std::to_string(shown);
                EXPECT_TRUE(test::Still(dir_, capture) == plane) << "zyk-capture " << capture << " differs";
                return;
            }
            ASSERT_TRUE(zyk_.Running()) << "zyk ended: " << problem;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        FAIL() << w << "x" << h << " at " << ClockText(clock_) << ": " << problem;
    }

    void ExpectQuietEnd(int code, const std::string& err = "") {
        std::string how;
        const int got = zyk_.Wait(xtest::kEndSeconds, &how);
        ASSERT_NE(got, -1) << how;
        EXPECT_EQ(got, code);
        EXPECT_EQ(zyk_.terminal(), "");
        EXPECT_EQ(zyk_.out(), "");
        EXPECT_EQ(zyk_.err(), err);
    }

    void Xdotool(const std::vector<std::string>& args) {
        std::string error;
        ASSERT_TRUE(xtest::Xdotool(xvfb_.display(), args, &error)) << error;
    }

    std::string dir_;
    xtest::Xvfb xvfb_;
    xtest::ClientWindow client_;
    xtest::ZykProcess zyk_;
    ClockTime clock_ = {};
    Clock::time_point started_;
};

class ScreensaverWay : public Screensaver, public ::testing::WithParamInterface<WayCase> {};

// The picture is the sharp 4:3 one in the window it is given, black bars
// over the window's own grey, and follows the window's size; each picture
// is a frame of the run that zyk-capture shows at the clock zyk started
// at, in its tint and with its message, and each later one a later frame;
// keys and clicks there are the daemon's, so zyk asks for none and goes on;
// SIGTERM ends it at once with 0 and not a word.
TEST_P(ScreensaverWay, DrawsTheIntroThereAndReadsNoInput) {
    const WayCase& c = GetParam();
    if (c.target == Target::kRoot) client_.Destroy();  // the whole screen is zyk's
    ASSERT_NO_FATAL_FAILURE(StartZyk(c.arguments, c.xscreensaver_window, c.clock));
    std::string error;
    const unsigned long root = xtest::ScreenRoot(xvfb_.display(), &error);
    ASSERT_NE(root, 0u) << error;
    const unsigned long window = c.target == Target::kRoot ? root : client_.id();
    const int w = c.target == Target::kRoot ? 1920 : 720, h = c.target == Target::kRoot ? 1080 : 1000;
    int64_t frame = 0;
    if (c.target == Target::kRoot) {
        ASSERT_NO_FATAL_FAILURE(AwaitFrame(root, w, h, &frame));
    } else {
        ASSERT_NO_FATAL_FAILURE(AwaitFrame(window, 1000, 600, &frame));
        client_.Resize(w, h);
        ASSERT_NO_FATAL_FAILURE(AwaitFrame(window, w, h, &frame));
    }

    long others = 0;
    if (c.target == Target::kClientWindow) {
        ASSERT_TRUE(client_.OthersInputMask(&others, &error)) << error;
        EXPECT_EQ(others, 0) << "zyk asks for input events: mask " << Hex(static_cast<unsigned long>(others));
        Xdotool({"windowfocus", "--sync", std::to_string(window)});
    }
    Xdotool({"mousemove", "--window", std::to_string(window), "100", "100", "key", "Escape", "space", "ctrl+c", "click",
             "1"});
    ASSERT_NO_FATAL_FAILURE(AwaitFrame(window, w, h, &frame));
    ASSERT_TRUE(zyk_.Running()) << "a key or a click ended the run";

    ASSERT_EQ(kill(zyk_.pid(), SIGTERM), 0);
    ExpectQuietEnd(0, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ScreensaverWay,
    ::testing::Values(WayCase{"WindowIdInDecimal", Target::kClientWindow, {"--window-id", "{}"}, ""},
                      WayCase{"WindowIdInHex", Target::kClientWindow, {"--window-id", "{x}"}, ""},
                      WayCase{"XscreensaverWindow", Target::kClientWindow, {}, "{x}"},
                      // The daemon runs a hack with --root and names its window.
                      WayCase{"RootWithXscreensaverWindow", Target::kClientWindow, {"--root"}, "{}"},
                      WayCase{"Root", Target::kRoot, {"--root"}, "", "", kLaterEvening},
                      WayCase{"AtAFixedRefresh", Target::kClientWindow, {"--window-id", "{}", "--refresh", "60"}, ""},
                      // Xvfb's RandR gives its one mode no timings.
                      WayCase{"AtTheDisplaysUnknownRefresh",
                              Target::kRoot,
                              {"--refresh", "display", "--root"},
                              "",
                              "zyk: the display does not say its refresh rate; keeping the VGA's 70.086 Hz\n"}),
    [](const ::testing::TestParamInfo<WayCase>& info) { return std::string(info.param.name); });

// SIGINT ends it as SIGTERM does (a person trying it at a terminal), and a
// window its maker destroys leaves it nothing to do: all quietly, code 0.
TEST_F(Screensaver, SigintAndTheWindowsEndAreQuietEndsToo) {
    for (const char* how : {"SIGINT", "window destroyed"}) {
        SCOPED_TRACE(how);
        xtest::ClientWindow window;
        std::string error;
        ASSERT_TRUE(window.Create(xvfb_.display(), 640, 480, &error)) << error;
        xtest::ZykProcess zyk;
        ASSERT_TRUE(zyk.Start({"DISPLAY=" + xvfb_.display(), "XSCREENSAVER_WINDOW"}, &error,
                              {"--window-id", std::to_string(window.id())}))
            << error;
        const auto deadline = Clock::now() + std::chrono::seconds(int(xtest::kStartSeconds));
        for (std::string problem = "-"; !problem.empty();) {
            ASSERT_LT(Clock::now(), deadline) << problem;
            ASSERT_TRUE(zyk.Running());
            Picture shot;
            ASSERT_TRUE(xtest::Screenshot(xvfb_.display(), window.id(), &shot, &error)) << error;
            problem = xtest::CheckPicture(shot);
        }
        if (std::string(how) == "SIGINT")
            ASSERT_EQ(kill(zyk.pid(), SIGINT), 0);
        else
            window.Destroy();
        std::string ended;
        EXPECT_EQ(zyk.Wait(xtest::kEndSeconds, &ended), 0) << ended;
        EXPECT_EQ(zyk.err(), "");
        EXPECT_EQ(zyk.terminal(), "");
    }
}

// On a window far larger than the screen only what the screen shows of it
// is drawn: that part is right, and memory stays that of a screenful, not
// the 200 MB of a picture of the whole window.
TEST_F(Screensaver, AWindowFarLargerThanTheScreenDrawsOnlyWhatShows) {
    xtest::ClientWindow window;
    std::string error;
    ASSERT_TRUE(window.Create(xvfb_.display(), 8000, 8000, &error)) << error;
    // The 4:3 picture is 8000x6000 at y 1000, 25 window columns and 30 rows
    // a pixel of the plane; the scroller's rows and a bar on the screen.
    constexpr int kLeft = 3000, kTop = 6000;
    Xdotool({"windowmove", "--sync", "--", std::to_string(window.id()), "-" + std::to_string(kLeft),
             "-" + std::to_string(kTop)});
    xtest::ZykProcess zyk;
    ASSERT_TRUE(zyk.Start({"DISPLAY=" + xvfb_.display(), "XSCREENSAVER_WINDOW"}, &error,
                          {"--window-id", std::to_string(window.id())}))
        << error;
    const unsigned long root = xtest::ScreenRoot(xvfb_.display(), &error);
    ASSERT_NE(root, 0u) << error;
    const auto deadline = Clock::now() + std::chrono::seconds(int(xtest::kStartSeconds));
    for (std::string problem = "no screenshot"; !problem.empty();) {
        ASSERT_LT(Clock::now(), deadline) << problem;
        ASSERT_TRUE(zyk.Running()) << "zyk ended";
        Picture screen;
        ASSERT_TRUE(xtest::Screenshot(xvfb_.display(), root, &screen, &error)) << error;
        problem = xtest::CheckScreenPart(screen, -kLeft, -kTop, 8000, 8000);
    }
    const uint64_t peak = xtest::PeakMemory(zyk.pid());
    ASSERT_GT(peak, 0u);
    EXPECT_LT(peak, uint64_t(128) << 20) << "zyk's peak resident memory, bytes";
    ASSERT_EQ(kill(zyk.pid(), SIGTERM), 0);
    std::string how;
    EXPECT_EQ(zyk.Wait(xtest::kEndSeconds, &how), 0) << how;
}

// An X server that takes the connection and never answers (a stalled
// ssh -X link; here Xvfb stopped before zyk starts): zyk gives up after a
// few seconds with a line saying why and exit code 1, as the window does;
// SIGTERM meanwhile ends it at once, quietly, as on any other day.
TEST_F(Screensaver, AServerThatNeverAnswersIsGivenUp) {
    struct Case {
        int signal;  // sent once zyk is opening its display; 0 for none
        int code;
        const char* error_part;  // "" for nothing said
    };
    for (const Case& c : {Case{0, 1, "has not answered within 5 s"}, Case{SIGTERM, 0, ""}}) {
        SCOPED_TRACE(c.signal ? "SIGTERM" : "given up");
        ASSERT_EQ(kill(xvfb_.pid(), SIGSTOP), 0);
        struct Resume {
            pid_t pid;
            ~Resume() { kill(pid, SIGCONT); }
        } resume{xvfb_.pid()};
        xtest::ZykProcess zyk;
        std::string error, how;
        ASSERT_TRUE(zyk.Start({"DISPLAY=" + xvfb_.display(), "XSCREENSAVER_WINDOW"}, &error, {"--root"})) << error;
        const auto deadline = Clock::now() + std::chrono::seconds(int(xtest::kStartSeconds));
        while (!xtest::OpeningItsDisplay(zyk.pid())) {
            ASSERT_TRUE(zyk.Running()) << "zyk ended before it opened its display: " << zyk.err();
            ASSERT_LT(Clock::now(), deadline) << "zyk never connected to the X server";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (c.signal) {
            ASSERT_EQ(kill(zyk.pid(), c.signal), 0);
        }
        EXPECT_EQ(zyk.Wait(xtest::kEndSeconds, &how), c.code) << how;
        if (*c.error_part) {
            EXPECT_NE(zyk.err().find(c.error_part), std::string::npos) << zyk.err();
            EXPECT_EQ(std::count(zyk.err().begin(), zyk.err().end(), '\n'), 1) << zyk.err();
        } else {
            EXPECT_EQ(zyk.err(), "");
        }
        EXPECT_EQ(zyk.out(), "");
    }
}

// A window that is not there is a clear error with exit code 1, and so are
// a daemon's variable that names none and an input-only window, which
// takes no drawing.
TEST_F(Screensaver, NoSuchWindowIsAnErrorWithCodeOne) {
    struct Case {
        std::vector<std::string> arguments;
        std::string xscreensaver_window, message;
    };
    xtest::ClientWindow input_only;
    std::string error;
    ASSERT_TRUE(input_only.Create(xvfb_.display(), 640, 480, &error, true)) << error;
    const std::string gone = Hex(client_.id() + 0x1000), blind = Hex(input_only.id());
    for (const Case& c :
         {Case{{"--window-id", gone}, "", "zyk: there is no window " + gone + " on the X display\n"},
          Case{{}, gone, "zyk: there is no window " + gone + " on the X display\n"},
          Case{{"--root"}, "window", "zyk: XSCREENSAVER_WINDOW is not a window id: 'window'\n"},
          Case{{"--window-id", blind}, "", "zyk: window " + blind + " is input-only: nothing can be drawn in it\n"},
          Case{{}, blind, "zyk: window " + blind + " is input-only: nothing can be drawn in it\n"}}) {
        SCOPED_TRACE(c.message);
        xtest::ZykProcess zyk;
        std::string how;
        ASSERT_TRUE(zyk.Start(
            {"DISPLAY=" + xvfb_.display(),
             c.xscreensaver_window.empty() ? "XSCREENSAVER_WINDOW" : "XSCREENSAVER_WINDOW=" + c.xscreensaver_window},
            &error, c.arguments))
            << error;
        EXPECT_EQ(zyk.Wait(xtest::kEndSeconds, &how), 1) << how;
        EXPECT_EQ(zyk.err(), c.message);
        EXPECT_EQ(zyk.out(), "");
    }
}

}  // namespace
