// zyk in a window on a private X server: the picture, how runs end, what
// reaches the terminal, full screen; and RunInWindow where there is no
// display at all.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/displays/displays.h"
#include "platform/emulated/emulated_pc.h"
#include "tests/support/capture_pictures.h"
#include "harness/child_process.h"
#include "window_pictures.h"
#include "x_session.h"

namespace {

using xtest::Brightness;
using xtest::CheckPicture;
using xtest::Environment;
using xtest::kDark;
using xtest::kScrollerBottom;
using xtest::kScrollerTop;
using xtest::MayBeLit;
using xtest::Picture;
using xtest::ZykProcess;

std::string OneLine(std::string text) {
    std::string line;
    for (char c : text)
        if (c != '\r' && c != '\n') line += c;
    return line;
}

// The text with its line ends as "\n" alone, however the terminal sent them.
std::string Unix(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

using Clock = std::chrono::steady_clock;

// ---- The fixture -----------------------------------------------------------

class WindowRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(xvfb_.Start(&error, ScreenDepth())) << error;
    }

    // Bits a pixel of the X server's screen.
    virtual int ScreenDepth() const { return 24; }

    const std::string& display() const { return xvfb_.display(); }

    // Starts zyk on our X server alone and waits for its window.
    void StartZyk(const Environment& extra = {}, const std::vector<std::string>& arguments = {},
                  xtest::Streams streams = xtest::Streams::kTerminalInput) {
        Environment env = {"DISPLAY=" + display(), "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_RENDER_DRIVER",
                           "ZYK_STATS"};
        env.insert(env.end(), extra.begin(), extra.end());
        std::string error;
        ASSERT_TRUE(zyk_.Start(env, &error, arguments, streams)) << error;
        window_ = xtest::FindZykWindow(display(), &zyk_, xtest::kStartSeconds, &error);
        ASSERT_NE(window_, 0u) << error;
    }

    void Xdotool(const std::vector<std::string>& args) {
        std::string error;
        ASSERT_TRUE(xtest::Xdotool(display(), args, &error)) << error;
    }

    // Presses keys in zyk's window (focused first, as a person's click would).
    void PressKeys(const std::string& keys) {
        Xdotool({"windowfocus", "--sync", std::to_string(window_), "key", keys});
    }

    // Photographs the window until `ready` accepts the picture (an empty
    // answer) or the time is up; a picture may be caught mid-resize, so only
    // the last answer counts.
    template <typename Ready>
    void AwaitPicture(Ready ready, const std::string& what, unsigned long window = 0) {
        const auto deadline = Clock::now() + std::chrono::seconds(int(xtest::kStartSeconds));
        std::string problem = "no screenshot";
        while (Clock::now() < deadline) {
            Picture shot;
            std::string error;
            ASSERT_TRUE(xtest::Screenshot(display(), window ? window : window_, &shot, &error)) << error;
            problem = ready(shot);
            if (problem.empty()) return;
            ASSERT_TRUE(zyk_.Running()) << "zyk ended while waiting for " << what;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        FAIL() << what << ": " << problem;
    }

    void AwaitWindowSize(int w, int h) {
        const auto deadline = Clock::now() + std::chrono::seconds(int(xtest::kStartSeconds));
        int got_w = 0, got_h = 0;
        std::string error;
        while (Clock::now() < deadline) {
            ASSERT_TRUE(xtest::WindowSize(display(), window_, &got_w, &got_h, &error)) << error;
            if (got_w == w && got_h == h) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        FAIL() << "window is " << got_w << "x" << got_h << ", not " << w << "x" << h;
    }

    // Waits for zyk's end; checks its code, the line it left on the terminal
    // and that it wrote nothing to standard output.
    void ExpectEnd(int code, const std::string& terminal_line) {
        std::string how;
        const int got = zyk_.Wait(xtest::kEndSeconds, &how);
        ASSERT_NE(got, -1) << how;
        EXPECT_EQ(got, code) << "stderr: " << zyk_.err();
        EXPECT_EQ(OneLine(zyk_.terminal()), terminal_line) << "terminal: '" << zyk_.terminal() << "'";
        EXPECT_EQ(zyk_.out(), "");
    }

    // Waits until the run has ended with `line` on the terminal while the
    // window keeps its end screen, then ends zyk with a new key press there.
    void LeaveTheEndScreen(const std::string& line) {
        ASSERT_NO_FATAL_FAILURE(AwaitEndScreen(line));
        PressKeys("space");
    }

    // Waits for `line` on the terminal, the run's end, and checks that zyk
    // goes on meanwhile, on its end screen.
    void AwaitEndScreen(const std::string& line) {
        const auto deadline = Clock::now() + std::chrono::seconds(int(xtest::kStartSeconds));
        while (zyk_.TerminalSoFar().find(line + "\r\n") == std::string::npos) {
            ASSERT_TRUE(zyk_.Running()) << "zyk ended without its end screen; terminal: " << zyk_.TerminalSoFar();
            ASSERT_LT(Clock::now(), deadline) << "no '" << line << "'; terminal: " << zyk_.TerminalSoFar();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(zyk_.Running()) << "zyk ended at once, without its end screen";
    }

    // Starts zyk with `folder` as its current folder.
    void StartZykIn(const std::string& folder, xtest::Streams streams = xtest::Streams::kTerminalInput) {
        char here[PATH_MAX];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        ASSERT_EQ(chdir(folder.c_str()), 0) << folder;
        StartZyk({}, {}, streams);
        ASSERT_EQ(chdir(here), 0);
    }

    // Waits while zyk runs for its word on the terminal that the screenshot
    // `path` is saved: the file's name appears as soon as zyk starts writing
    // it, the word once it is whole.
    void AwaitScreenshot(const std::string& path) {
        const auto deadline = Clock::now() + std::chrono::seconds(int(xtest::kStartSeconds));
        const std::string word = "zyk: screenshot " + path + "\r\n";
        while (zyk_.TerminalSoFar().find(word) == std::string::npos) {
            ASSERT_TRUE(zyk_.Running()) << "zyk ended before " << path << " was written";
            ASSERT_LT(Clock::now(), deadline) << "no " << path << "; terminal: " << zyk_.TerminalSoFar();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    xtest::Xvfb xvfb_;
    ZykProcess zyk_;
    unsigned long window_ = 0;
};

// ---- The refresh -----------------------------------------------------------

struct RefreshCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* refresh;  // what the run paced at, as ZYK_STATS has it
    const char* said;     // what it said on stderr
};

void PrintTo(const RefreshCase& c, std::ostream* os) { *os << c.name; }

class WindowRefresh : public WindowRun, public ::testing::WithParamInterface<RefreshCase> {};

// Xvfb does not say its refresh rate: there the default and --refresh
// display keep the VGA's, and only the second says so, once; a rate asked
// for is the run's.
TEST_P(WindowRefresh, PacesAtTheRefreshChosen) {
    const RefreshCase& c = GetParam();
    const std::string folder = test::TempDir("refresh");
    ASSERT_FALSE(folder.empty());
    const std::string stats = folder + "/stats";
    ASSERT_NO_FATAL_FAILURE(StartZyk({"ZYK_STATS=" + stats}, c.arguments));
    AwaitPicture([](const Picture& shot) { return CheckPicture(shot); }, "the picture");
    PressKeys("Escape");
    LeaveTheEndScreen("made by ZYK");
    ExpectEnd(0, "made by ZYK");
    EXPECT_EQ(zyk_.err(), c.said);
    const std::string record = test::ReadFile(stats);
    EXPECT_NE(record.find(std::string("\nrefresh ") + c.refresh + "\n"), std::string::npos) << record;
    unlink(stats.c_str());
    rmdir(folder.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Choices, WindowRefresh,
    ::testing::Values(RefreshCase{"Default", {}, "70.086", ""}, RefreshCase{"Vga", {"--refresh", "vga"}, "70.086", ""},
                      RefreshCase{"Sixty", {"--refresh", "60"}, "60", ""},
                      RefreshCase{"Fractional", {"--refresh", "59.94"}, "59.94", ""},
                      RefreshCase{"DisplayUnknown",
                                  {"--refresh", "display"},
                                  "70.086",
                                  "zyk: the display does not say its refresh rate; keeping the VGA's 70.086 Hz\n"}),
    [](const ::testing::TestParamInfo<RefreshCase>& info) { return std::string(info.param.name); });

// ---- The picture -----------------------------------------------------------

struct DrawingCase {
    const char* name;
    Environment env;
    int depth;  // the screen's bits a pixel
};

void PrintTo(const DrawingCase& c, std::ostream* os) { *os << c.name; }

class WindowPicture : public WindowRun, public ::testing::WithParamInterface<DrawingCase> {
protected:
    int ScreenDepth() const override { return GetParam().depth; }
};

// The window opens at the largest multiple of 320x240 within 90% of the
// 1920x1080 screen, shows the emblem and the scroller sharp at 4:3, keeps
// them 4:3 with bars when resized to other shapes, and a key ends the run.
TEST_P(WindowPicture, ShowsTheIntroSharpAtFourThirds) {
    Environment env = GetParam().env;
    if (GetParam().depth != 24) {
        // SDL would take a DirectColor visual, whose colour map the
        // screenshot does not show as the screen does; the screen's own
        // TrueColor one is a 16-bit desktop's.
        std::string error;
        const unsigned long visual = xtest::ScreenVisual(display(), &error);
        ASSERT_NE(visual, 0u) << error;
        env.push_back("SDL_VIDEO_X11_VISUALID=" + std::to_string(visual));
    }
    ASSERT_NO_FATAL_FAILURE(StartZyk(env));
    AwaitPicture(
        [](const Picture& shot) {
            if (shot.width != 1280 || shot.height != 960)
                return "window is " + std::to_string(shot.width) + "x" + std::to_string(shot.height) + ", not 1280x960";
            return CheckPicture(shot);
        },
        "the picture at 1280x960");
    for (const auto& size : {std::make_pair(1600, 900), std::make_pair(1200, 1000), std::make_pair(500, 420)}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        Xdotool({"windowsize", std::to_string(window_), std::to_string(size.first), std::to_string(size.second)});
        AwaitPicture(
            [size](const Picture& shot) {
                if (shot.width != size.first || shot.height != size.second) return std::string("not resized yet");
                return CheckPicture(shot);
            },
            "the picture after resizing");
    }
    PressKeys("Escape");
    LeaveTheEndScreen("made by ZYK");
    ExpectEnd(0, "made by ZYK");
}

INSTANTIATE_TEST_SUITE_P(Drawing, WindowPicture,
                         ::testing::Values(DrawingCase{"AsChosen", {}, 24},  // our scaler on Xvfb's software OpenGL
                                           DrawingCase{"OpenGl", {"SDL_RENDER_DRIVER=opengl"}, 24},
                                           DrawingCase{"OpenGlEs", {"SDL_RENDER_DRIVER=opengles2"}, 24},
                                           // our scaler into a surface of 16-bit pixels, converted
                                           DrawingCase{"SurfaceOfAnotherFormat", {"SDL_RENDER_DRIVER=software"}, 16}),
                         [](const ::testing::TestParamInfo<DrawingCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- Keys ------------------------------------------------------------------

enum class KeyOutcome { kEnds, kBreaks, kNothing };

struct KeyCase {
    const char* name;
    std::vector<std::string> xdotool;  // after "windowfocus --sync <window>"
    KeyOutcome outcome;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class WindowKey : public WindowRun, public ::testing::WithParamInterface<KeyCase> {
protected:
    // Waits until the window has shown `count` new pictures of the intro
    // since the call: the run has gone on through a retrace after every
    // input handed over before it.
    void AwaitNewPictures(int count) {
        std::vector<uint8_t> last;
        int changes = -1;
        AwaitPicture(
            [&](const Picture& shot) {
                const std::string wrong = CheckPicture(shot);
                if (!wrong.empty()) return wrong;
                if (shot.rgb != last) ++changes;
                last = shot.rgb;
                return changes >= count ? std::string() : "only " + std::to_string(changes) + " new pictures";
            },
            "new pictures");
    }
};

// Any key ends the run as on DOS, whatever it is and whatever is held with
// it; Ctrl+Pause breaks it off; a modifier or lock key pressed and released
// alone does nothing, which Ctrl+F5's screenshot after it and the pictures
// after that show.
TEST_P(WindowKey, DoesWhatTheKeyTableSays) {
    const KeyCase& c = GetParam();
    const std::string folder = test::TempDir("keys");
    ASSERT_FALSE(folder.empty());
    ASSERT_NO_FATAL_FAILURE(StartZykIn(folder));
    std::vector<std::string> args = {"windowfocus", "--sync", std::to_string(window_)};
    args.insert(args.end(), c.xdotool.begin(), c.xdotool.end());
    switch (c.outcome) {
    case KeyOutcome::kEnds:
        Xdotool(args);
        LeaveTheEndScreen("made by ZYK");
        ExpectEnd(0, "made by ZYK");
        break;
    case KeyOutcome::kBreaks:
        Xdotool(args);
        LeaveTheEndScreen("^C");
        ExpectEnd(255, "^C");
        break;
    case KeyOutcome::kNothing:
        args.insert(args.end(), {"key", "ctrl+F5"});
        Xdotool(args);
        ASSERT_NO_FATAL_FAILURE(AwaitScreenshot(folder + "/zyk0001.png"));
        ASSERT_NO_FATAL_FAILURE(AwaitNewPictures(3));
        PressKeys("Escape");
        LeaveTheEndScreen("made by ZYK");
        ExpectEnd(0, "zyk: screenshot " + folder + "/zyk0001.png" + "made by ZYK");
        unlink((folder + "/zyk0001.png").c_str());
        break;
    }
    rmdir(folder.c_str());
}

const KeyCase kKeyCases[] = {
    {"Esc", {"key", "Escape"}, KeyOutcome::kEnds},
    {"Space", {"key", "space"}, KeyOutcome::kEnds},
    {"CtrlCIsAKeystroke", {"key", "ctrl+c"}, KeyOutcome::kEnds},
    {"F12", {"key", "F12"}, KeyOutcome::kEnds},
    {"Ctrl1", {"key", "ctrl+1"}, KeyOutcome::kEnds},
    {"CtrlTab", {"key", "ctrl+Tab"}, KeyOutcome::kEnds},
    {"Menu", {"key", "Menu"}, KeyOutcome::kEnds},
    {"Print", {"key", "Print"}, KeyOutcome::kEnds},
    {"PauseAlone", {"key", "Pause"}, KeyOutcome::kEnds},
    {"AltSemicolon", {"key", "alt+semicolon"}, KeyOutcome::kEnds},
    {"F13", {"key", "F13"}, KeyOutcome::kEnds},
    {"AltEsc", {"key", "alt+Escape"}, KeyOutcome::kEnds},
    {"AltBackspace", {"key", "alt+BackSpace"}, KeyOutcome::kEnds},
    {"CtrlKeypadPlus", {"key", "ctrl+KP_Add"}, KeyOutcome::kEnds},
    {"Keypad5WithoutNumLock", {"key", "KP_Begin"}, KeyOutcome::kEnds},
    {"CtrlPause", {"key", "ctrl+Pause"}, KeyOutcome::kBreaks},
    {"ShiftAlone", {"key", "shift"}, KeyOutcome::kNothing},
    {"CtrlAlone", {"key", "ctrl"}, KeyOutcome::kNothing},
    {"AltAlone", {"key", "alt"}, KeyOutcome::kNothing},
    {"AltGrAlone", {"key", "ISO_Level3_Shift"}, KeyOutcome::kNothing},
    {"SuperAlone", {"key", "super"}, KeyOutcome::kNothing},
    {"LockKeys", {"key", "Caps_Lock", "Num_Lock", "Scroll_Lock"}, KeyOutcome::kNothing},
    {"ModifiersTogether", {"key", "ctrl+alt+shift+super"}, KeyOutcome::kNothing},
};

INSTANTIATE_TEST_SUITE_P(Keys, WindowKey, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// ---- Other ways a run ends -----------------------------------------------------

enum class Ending { kSignal, kCloseBox };

struct EndingCase {
    const char* name;
    Ending ending;
    int signal;  // for kSignal
    int code;
    const char* terminal_line;
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class WindowEnding : public WindowRun, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(WindowEnding, GivesTheExitCodeAndTheLineOnTheTerminal) {
    const EndingCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartZyk());
    switch (c.ending) {
    case Ending::kSignal: ASSERT_EQ(kill(zyk_.pid(), c.signal), 0); break;
    case Ending::kCloseBox: {
        std::string error;
        ASSERT_TRUE(xtest::SendDeleteWindow(display(), window_, &error)) << error;
        break;
    }
    }
    ExpectEnd(c.code, c.terminal_line);
}

INSTANTIATE_TEST_SUITE_P(Endings, WindowEnding,
                         ::testing::Values(EndingCase{"Sigint", Ending::kSignal, SIGINT, 255, "^C"},
                                           EndingCase{"Sigterm", Ending::kSignal, SIGTERM, 255, "^C"},
                                           EndingCase{"CloseBox", Ending::kCloseBox, 0, 0, "made by ZYK"}),
                         [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// ---- The end screen ------------------------------------------------------------

// What the window shows at the end of a run a key ended, 1280x960 for the
// 720x400 text screen: "made by ZYK" on row 0, the cursor on lines 13 and
// 14 of row 1's first cell, nothing else lit. "" when it does so, with
// *cursor telling whether the cursor shows.
std::string CheckTextEndScreen(const Picture& shot, bool* cursor) {
    if (shot.width != 1280 || shot.height != 960) return "the window is not 1280x960";
    int text = 0, lit_cursor = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            if (Brightness(shot.At(x, y)) <= kDark) continue;
            const double tx = (x + 0.5) * 720 / 1280, ty = (y + 0.5) * 400 / 960;
            if (ty < 16 && tx < 11 * 9 + 1)
                ++text;
            else if (ty > 16 + 13 - 0.5 && ty < 16 + 15 + 0.5 && tx < 9 + 0.5)
                ++lit_cursor;
            else
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + " (text dot " +
                       std::to_string(int(tx)) + "," + std::to_string(int(ty)) + ") is lit";
        }
    if (text < 500) return "too little of \"made by ZYK\": " + std::to_string(text) + " pixels";
    *cursor = lit_cursor > 0;
    return "";
}

// The picture the break leaves: the intro's last frame with "^C" in its
// top left corner, 8x8 dots a character in mode 13h.
std::string CheckBreakEndScreen(const Picture& shot) {
    if (shot.width != 1280 || shot.height != 960) return "the window is not 1280x960";
    int echo = 0, elsewhere = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            if (Brightness(shot.At(x, y)) <= kDark) continue;
            if (x < 16 * 4 && y < 8 * 4.8)
                ++echo;
            else
                ++elsewhere;
        }
    if (echo < 50) return "no \"^C\" in the top left corner";
    return elsewhere >= 2000 ? "" : "the intro's picture is gone: " + std::to_string(elsewhere) + " pixels lit";
}

enum class EndScreenLeft { kKey, kClick, kCloseBox, kSigterm, kSigint };

struct EndScreenCase {
    const char* name;
    const char* first;  // the key that ends the run
    EndScreenLeft left;
    int code;
    const char* terminal_line;
};

void PrintTo(const EndScreenCase& c, std::ostream* os) { *os << c.name; }

class WindowEndScreen : public WindowRun, public ::testing::WithParamInterface<EndScreenCase> {
protected:
    // The text end screen, its cursor seen both shown and hidden.
    void AwaitBlinkingTextScreen() {
        bool seen_shown = false, seen_hidden = false;
        AwaitPicture(
            [&](const Picture& shot) {
                bool cursor = false;
                const std::string wrong = CheckTextEndScreen(shot, &cursor);
                if (!wrong.empty()) return wrong;
                (cursor ? seen_shown : seen_hidden) = true;
                return seen_shown && seen_hidden ? std::string() : "the cursor has not blinked yet";
            },
            "the text screen with its cursor blinking");
    }
};

// After the key that ends the run the window keeps the text screen with
// "made by ZYK" and the cursor blinking; after Ctrl+Pause, the picture with
// "^C". The exit line is on the terminal meanwhile. A new press, a click,
// the close box or a signal then ends zyk with the run's code.
TEST_P(WindowEndScreen, StaysUntilAPressAClickOrTheCloseBox) {
    const EndScreenCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartZyk());
    AwaitPicture([](const Picture& shot) { return CheckPicture(shot); }, "the picture");
    PressKeys(c.first);
    ASSERT_NO_FATAL_FAILURE(AwaitEndScreen(c.terminal_line));
    if (c.code == 0)
        AwaitBlinkingTextScreen();
    else
        AwaitPicture(CheckBreakEndScreen, "the picture with \"^C\"");
    ASSERT_TRUE(zyk_.Running()) << "zyk left its end screen by itself";
    std::string error;
    switch (c.left) {
    case EndScreenLeft::kKey: PressKeys("Escape"); break;
    case EndScreenLeft::kClick:
        Xdotool({"mousemove", "--window", std::to_string(window_), "400", "300", "click", "1"});
        break;
    case EndScreenLeft::kCloseBox: ASSERT_TRUE(xtest::SendDeleteWindow(display(), window_, &error)) << error; break;
    case EndScreenLeft::kSigterm: ASSERT_EQ(kill(zyk_.pid(), SIGTERM), 0); break;
    case EndScreenLeft::kSigint: ASSERT_EQ(kill(zyk_.pid(), SIGINT), 0); break;
    }
    ExpectEnd(c.code, c.terminal_line);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WindowEndScreen,
    ::testing::Values(EndScreenCase{"KeyThenKey", "space", EndScreenLeft::kKey, 0, "made by ZYK"},
                      EndScreenCase{"KeyThenClick", "space", EndScreenLeft::kClick, 0, "made by ZYK"},
                      EndScreenCase{"KeyThenCloseBox", "space", EndScreenLeft::kCloseBox, 0, "made by ZYK"},
                      EndScreenCase{"KeyThenSigterm", "space", EndScreenLeft::kSigterm, 0, "made by ZYK"},
                      EndScreenCase{"BreakThenKey", "ctrl+Pause", EndScreenLeft::kKey, 255, "^C"},
                      EndScreenCase{"BreakThenClick", "ctrl+Pause", EndScreenLeft::kClick, 255, "^C"},
                      EndScreenCase{"BreakThenSigint", "ctrl+Pause", EndScreenLeft::kSigint, 255, "^C"}),
    [](const ::testing::TestParamInfo<EndScreenCase>& info) { return std::string(info.param.name); });

// The key that ended the run, held, repeats: its repeats are no new press,
// and neither is its release; the press after that is.
TEST_F(WindowRun, TheEndScreenOutlastsTheHeldKeysRepeats) {
    ASSERT_NO_FATAL_FAILURE(StartZyk());
    AwaitPicture([](const Picture& shot) { return CheckPicture(shot); }, "the picture");
    Xdotool({"windowfocus", "--sync", std::to_string(window_), "keydown", "space"});
    ASSERT_NO_FATAL_FAILURE(AwaitEndScreen("made by ZYK"));
    // The cursor blinks every 8 retraces: 12 changes are some 1.4 s of the
    // key held, past the X server's 660 ms before it repeats.
    int changes = -1;
    bool last = false;
    AwaitPicture(
        [&](const Picture& shot) {
            bool cursor = false;
            const std::string wrong = CheckTextEndScreen(shot, &cursor);
            if (!wrong.empty()) return wrong;
            if (changes < 0 || cursor != last) ++changes;
            last = cursor;
            return changes >= 12 ? std::string() : "the cursor has blinked " + std::to_string(changes) + " times";
        },
        "the cursor blinking with the key held");
    Xdotool({"keyup", "space"});
    bool cursor = false;
    AwaitPicture([&](const Picture& shot) { return CheckTextEndScreen(shot, &cursor); }, "the text screen");
    ASSERT_TRUE(zyk_.Running()) << "a repeat or the release ended zyk";
    PressKeys("Escape");
    ExpectEnd(0, "made by ZYK");
}

// A display server that is slow for a while (a busy machine, a screenshot
// tool holding the server) does not take the end screen away: only one
// that has not answered for as long as a window may take to open is given
// up. Here Xvfb stops for two seconds, four times the half second that once
// ended zyk under the person's eyes.
TEST_F(WindowRun, TheEndScreenOutlastsASlowDisplayServer) {
    ASSERT_NO_FATAL_FAILURE(StartZyk());
    AwaitPicture([](const Picture& shot) { return CheckPicture(shot); }, "the picture");
    PressKeys("space");
    ASSERT_NO_FATAL_FAILURE(AwaitEndScreen("made by ZYK"));
    bool cursor = false;
    AwaitPicture([&](const Picture& shot) { return CheckTextEndScreen(shot, &cursor); }, "the text screen");
    ASSERT_EQ(kill(xvfb_.pid(), SIGSTOP), 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_EQ(kill(xvfb_.pid(), SIGCONT), 0);
    ASSERT_TRUE(zyk_.Running()) << "zyk left its end screen while the server was slow";
    AwaitPicture([&](const Picture& shot) { return CheckTextEndScreen(shot, &cursor); }, "the text screen again");
    ASSERT_TRUE(zyk_.Running()) << "zyk left its end screen after the server was slow";
    PressKeys("Escape");
    ExpectEnd(0, "made by ZYK");
}

// Ctrl+F5 saves the end screen too: the text screen as seen, and zyk
// stays on it.
TEST_F(WindowRun, CtrlF5SavesTheEndScreen) {
    const std::string folder = test::TempDir("screenshots");
    ASSERT_FALSE(folder.empty());
    ASSERT_NO_FATAL_FAILURE(StartZykIn(folder));
    PressKeys("space");
    ASSERT_NO_FATAL_FAILURE(AwaitEndScreen("made by ZYK"));
    PressKeys("ctrl+F5");
    ASSERT_NO_FATAL_FAILURE(AwaitScreenshot(folder + "/zyk0001.png"));
    const test::Png shot = test::ReadPng(folder + "/zyk0001.png");
    ASSERT_EQ(shot.width, 1600u);
    ASSERT_EQ(shot.height, 1200u);
    // Lit only on the text screen's first two rows: "made by ZYK" and the cursor.
    const std::vector<uint8_t> rgb = shot.Rgb();
    int top = 0, below = 0;
    for (size_t k = 0; k < rgb.size() / 3; ++k)
        if (Brightness(&rgb[3 * k]) > kDark) (k / 1600 < 1200 * 32 / 400 ? top : below) += 1;
    EXPECT_GT(top, 1000);
    EXPECT_EQ(below, 0);
    ASSERT_TRUE(zyk_.Running()) << "Ctrl+F5 ended the end screen";
    PressKeys("Escape");
    ExpectEnd(0, "made by ZYKzyk: screenshot " + folder + "/zyk0001.png");
    unlink((folder + "/zyk0001.png").c_str());
    rmdir(folder.c_str());
}

// ---- Full screen -------------------------------------------------------------

// Alt+Enter asks for full screen (a window manager's job; the fixture plays
// that part) and back, as DOSBox does, and is no keystroke: the run goes on.
TEST_F(WindowRun, AltEnterTogglesFullScreenAndIsNoKeystroke) {
    xtest::FullScreenManager manager;
    std::string error;
    ASSERT_TRUE(manager.Start(display(), &error)) << error;
    ASSERT_NO_FATAL_FAILURE(StartZyk());
    PressKeys("alt+Return");
    AwaitWindowSize(1920, 1080);
    AwaitPicture(
        [](const Picture& shot) {
            if (shot.width != 1920 || shot.height != 1080) return std::string("not full screen yet");
            return CheckPicture(shot);
        },
        "the full-screen picture");
    ASSERT_TRUE(zyk_.Running()) << "Alt+Enter ended the run";
    PressKeys("alt+Return");
    AwaitWindowSize(1280, 960);
    EXPECT_EQ(manager.answered(), 2);
    ASSERT_TRUE(zyk_.Running()) << "Alt+Enter ended the run";
    PressKeys("Escape");
    LeaveTheEndScreen("made by ZYK");
    ExpectEnd(0, "made by ZYK");
}

// On a bare X server nobody answers the request for full screen: the window
// covers the screen itself, the picture centred in it, and goes back to its
// size and place.
TEST_F(WindowRun, AltEnterWithoutAWindowManagerCoversTheScreenAndGoesBack) {
    ASSERT_NO_FATAL_FAILURE(StartZyk());
    AwaitPicture([](const Picture& shot) { return CheckPicture(shot); }, "the picture");
    std::string error;
    const unsigned long root = xtest::ScreenRoot(display(), &error);
    ASSERT_NE(root, 0u) << error;
    PressKeys("alt+Return");
    AwaitWindowSize(1920, 1080);
    AwaitPicture([](const Picture& shot) { return CheckPicture(shot); }, "the full-screen picture on the screen", root);
    PressKeys("alt+Return");
    AwaitWindowSize(1280, 960);
    AwaitPicture([](const Picture& shot) { return CheckPicture(shot); }, "the picture in the window again");
    // Back in its place, the screen's middle: the screen shows the window's
    // picture there, framed by the screen's own black.
    AwaitPicture(
        [](const Picture& screen) -> std::string {
            Picture middle;
            middle.width = 1280;
            middle.height = 960;
            for (int y = 60; y < 1020; ++y)
                middle.rgb.insert(middle.rgb.end(), screen.At(320, y), screen.At(320, y) + 1280 * 3);
            return CheckPicture(middle);
        },
        "the window back in the screen's middle", root);
    ASSERT_TRUE(zyk_.Running()) << "Alt+Enter ended the run";
    PressKeys("Escape");
    LeaveTheEndScreen("made by ZYK");
    ExpectEnd(0, "made by ZYK");
}

// ---- A display server that stops answering ----------------------------------

// A stopped X server (as a frozen desktop or a lost connection is) answers
// nothing, and whoever waits for it waits for ever; a break signal still
// ends the run with 255 and its line on the terminal, and the run's figures
// are written as after any other run.
TEST_F(WindowRun, SigtermEndsTheRunWhileTheXServerIsStopped) {
    const std::string folder = test::TempDir("stopped");
    ASSERT_FALSE(folder.empty());
    const std::string stats = folder + "/stats";
    ASSERT_NO_FATAL_FAILURE(StartZyk({"ZYK_STATS=" + stats}));
    AwaitPicture([](const Picture& shot) { return CheckPicture(shot); }, "the picture");
    ASSERT_EQ(kill(xvfb_.pid(), SIGSTOP), 0);
    ASSERT_EQ(kill(zyk_.pid(), SIGTERM), 0);
    std::string how;
    const int got = zyk_.Wait(xtest::kEndSeconds, &how);
    kill(xvfb_.pid(), SIGCONT);
    ASSERT_NE(got, -1) << how;
    EXPECT_EQ(got, 255) << "stderr: " << zyk_.err();
    EXPECT_EQ(OneLine(zyk_.terminal()), "^C") << "terminal: '" << zyk_.terminal() << "'";
    const std::string record = test::ReadFile(stats);
    EXPECT_EQ(record.rfind("display window\n", 0), 0u) << "ZYK_STATS: '" << record << "'";
    EXPECT_NE(record.find("\nsize 1280x960\n"), std::string::npos) << record;
    EXPECT_EQ(record.find("\npictures 0\n"), std::string::npos) << record;
    unlink(stats.c_str());
    rmdir(folder.c_str());
}

// ---- A display server that never answers the opening -----------------------

struct StalledCase {
    const char* name;
    xtest::Streams streams;
    int signal;                 // sent once zyk is opening its window; 0 for none
    int code;                   // how zyk ends
    const char* terminal_line;  // what the terminal is left with (all of it, on one line)
    const char* error_part;     // what standard error says; "" for nothing
};

void PrintTo(const StalledCase& c, std::ostream* os) { *os << c.name; }

class WindowStalled : public WindowRun, public ::testing::WithParamInterface<StalledCase> {};

// An X server that takes the connection and never answers (a stalled
// ssh -X link; here Xvfb stopped before zyk starts): a break ends zyk at
// once with 255, as a break in its first frame would (the give-up's exit
// code is 1, so 255 tells it came first); otherwise the window is given up
// after a few seconds for the terminal, or with a line saying why.
TEST_P(WindowStalled, ABreakEndsItAndTheWindowIsGivenUp) {
    const StalledCase& c = GetParam();
    ASSERT_EQ(kill(xvfb_.pid(), SIGSTOP), 0);
    struct Resume {
        pid_t pid;
        ~Resume() { kill(pid, SIGCONT); }
    } resume{xvfb_.pid()};
    std::string error;
    ASSERT_TRUE(zyk_.Start({"DISPLAY=" + display(), "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "TERM=xterm-256color"},
                           &error, {}, c.streams))
        << error;
    const auto deadline = Clock::now() + std::chrono::seconds(int(xtest::kStartSeconds));
    while (!xtest::OpeningItsDisplay(zyk_.pid())) {
        ASSERT_TRUE(zyk_.Running()) << "zyk ended before it opened its window";
        ASSERT_LT(Clock::now(), deadline) << "zyk never connected to the X server";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (c.streams == xtest::Streams::kAllOnTerminal) {
        // The terminal display takes the alternate screen once the window is given up.
        while (zyk_.TerminalSoFar().find("\x1b[?1049h") == std::string::npos) {
            ASSERT_TRUE(zyk_.Running()) << "zyk ended instead of running in the terminal: " << zyk_.TerminalSoFar();
            ASSERT_LT(Clock::now(), deadline) << "zyk did not take the terminal: " << zyk_.TerminalSoFar();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (c.signal) {
        ASSERT_EQ(kill(zyk_.pid(), c.signal), 0);
    }
    std::string how;
    const int got = zyk_.Wait(xtest::kEndSeconds, &how);
    ASSERT_NE(got, -1) << how;
    EXPECT_EQ(got, c.code) << "stderr: " << zyk_.err() << "terminal: " << zyk_.terminal();
    if (c.streams == xtest::Streams::kAllOnTerminal) {
        // The terminal given back, and the break's line after it.
        const std::string shown = zyk_.terminal();
        EXPECT_NE(shown.find("\x1b[?1049l"), std::string::npos) << shown;
        EXPECT_EQ(OneLine(shown.substr(shown.rfind("\x1b[?1049l") + 8)).find(c.terminal_line), 0u) << shown;
    } else {
        EXPECT_EQ(OneLine(zyk_.terminal()), c.terminal_line) << "terminal: '" << zyk_.terminal() << "'";
    }
    if (*c.error_part) {
        EXPECT_NE(zyk_.err().find(c.error_part), std::string::npos) << zyk_.err();
        EXPECT_EQ(std::count(zyk_.err().begin(), zyk_.err().end(), '\n'), 1) << zyk_.err();
    } else {
        EXPECT_EQ(zyk_.err(), "");
    }
    EXPECT_EQ(zyk_.out(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowStalled,
    ::testing::Values(StalledCase{"SigintAtTheTerminal", xtest::Streams::kTerminalInput, SIGINT, 255, "^C", ""},
                      StalledCase{"SigtermWithoutTerminal", xtest::Streams::kNoTerminal, SIGTERM, 255, "", ""},
                      StalledCase{"GivenUpWithoutTerminal", xtest::Streams::kNoTerminal, 0, 1, "",
                                  "has not answered within"},
                      StalledCase{"GivenUpForTheTerminal", xtest::Streams::kAllOnTerminal, SIGTERM, 255, "^C", ""}),
    [](const ::testing::TestParamInfo<StalledCase>& info) { return std::string(info.param.name); });

// ---- A window far larger than the screen ----------------------------------

// At 20000x20000 only what the screen shows of the window is drawn: that
// part is right, and memory stays that of a screenful, not the 1.6 GB a
// drawing of the whole window takes. (The pace: bench/window_pacing.sh.)
TEST_F(WindowRun, AWindowFarLargerThanTheScreenDrawsOnlyWhatShows) {
    ASSERT_NO_FATAL_FAILURE(StartZyk());
    const std::string id = std::to_string(window_);
    Xdotool({"windowsize", id, "20000", "20000"});
    AwaitWindowSize(20000, 20000);
    // The 4:3 picture is 20000x15000 at y 2500, 62.5 window columns and 75
    // rows a pixel of the plane; put the scroller's rows on the screen.
    constexpr int kLeft = 11200, kTop = 16300;
    Xdotool({"windowmove", "--", id, "-" + std::to_string(kLeft), "-" + std::to_string(kTop)});
    std::string error;
    const unsigned long root = xtest::ScreenRoot(display(), &error);
    ASSERT_NE(root, 0u) << error;
    AwaitPicture([](const Picture& screen) { return xtest::CheckScreenPart(screen, -kLeft, -kTop, 20000, 20000); },
                 "the scroller on the screen", root);
    const uint64_t peak = xtest::PeakMemory(zyk_.pid());
    ASSERT_GT(peak, 0u);
    EXPECT_LT(peak, uint64_t(512) << 20) << "zyk's peak resident memory, bytes";
    PressKeys("Escape");
    LeaveTheEndScreen("made by ZYK");
    ExpectEnd(0, "made by ZYK");
}

// ---- Other keyboard layouts --------------------------------------------------

struct LayoutKeyCase {
    const char* name;
    int keycode;  // the X keycode given the layout's keysyms
    std::vector<std::string> keysyms;
};

void PrintTo(const LayoutKeyCase& c, std::ostream* os) { *os << c.name; }

class WindowLayoutKey : public WindowRun, public ::testing::WithParamInterface<LayoutKeyCase> {};

// A key of another layout that types a letter the US layout lacks ends the
// run like any other key, whether code page 437 has the letter or not.
TEST_P(WindowLayoutKey, EndsTheRun) {
    const LayoutKeyCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartZyk());
    // After zyk has read the keyboard's map: it must follow the change, as
    // it must when a person switches layouts.
    std::string error;
    ASSERT_TRUE(xtest::SetKeySymbols(display(), c.keycode, c.keysyms, &error)) << error;
    PressKeys(c.keysyms[0]);
    LeaveTheEndScreen("made by ZYK");
    ExpectEnd(0, "made by ZYK");
}

INSTANTIATE_TEST_SUITE_P(Layouts, WindowLayoutKey,
                         ::testing::Values(LayoutKeyCase{"GermanUUmlaut", 34, {"udiaeresis", "Udiaeresis"}},
                                           LayoutKeyCase{"GermanSharpS", 20, {"ssharp", "question"}},
                                           LayoutKeyCase{"FrenchEAcute", 11, {"eacute", "2"}},
                                           LayoutKeyCase{"Euro", 26, {"EuroSign"}},
                                           LayoutKeyCase{"RussianA", 41, {"Cyrillic_a", "Cyrillic_A"}}),
                         [](const ::testing::TestParamInfo<LayoutKeyCase>& info) {
                             return std::string(info.param.name);
                         });

// A character no key of the layout has: xdotool types it, as VNC servers and
// on-screen keyboards do, on a spare keycode it gives that keysym for a
// moment, a keycode SDL could name no key for when it read the keyboard.
// SDL reports only the text it typed; that too ends the run.
class WindowSpareKeycode : public WindowRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(WindowSpareKeycode, EndsTheRun) {
    ASSERT_NO_FATAL_FAILURE(StartZyk());
    PressKeys(GetParam());
    LeaveTheEndScreen("made by ZYK");
    ExpectEnd(0, "made by ZYK");
}

INSTANTIATE_TEST_SUITE_P(Keysyms, WindowSpareKeycode, ::testing::Values("eacute", "EuroSign", "udiaeresis"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// ---- The screenshot key ----------------------------------------------------------

// The scroller rows of a screenshot against the window photographed a few
// frames later: the scroller moves two pixels left a frame, so the window
// shows the screenshot's band moved on by 2k pixels for some k, colour for
// colour (the screenshot's palette is the DAC, as the window shows it).
// Returns what is wrong, or "" when some k matches on enough lit dots.
std::string ScrollerMatches(const test::Png& png, const Picture& shot) {
    if (shot.width != 1280 || shot.height != 960) return "the window is not 1280x960";
    auto window_colour = [&](int x, int y) { return shot.At(int((x + 0.5) * 4), int((y + 0.5) * 4.8)); };
    int best_lit = 0;
    for (int k = 0; k <= 140; ++k) {
        bool same = true;
        int lit = 0;
        for (int y = kScrollerTop; y <= kScrollerBottom && same; y += 2)
            for (int x = 0; x + 2 * k < 318 && same; ++x) {
                const png_color c = png.palette[png.pixels[size_t(y) * 320 + size_t(x + 2 * k)]];
                const uint8_t* w = window_colour(x, y);
                same = w[0] == c.red && w[1] == c.green && w[2] == c.blue;
                lit += std::max({c.red, c.green, c.blue}) > kDark;
            }
        if (same && lit >= 20) return "";
        if (same) best_lit = std::max(best_lit, lit);
    }
    return best_lit ? "the scroller matches only where it is dark" : "the window's scroller is no later picture of it";
}

// A screenshot is the screen as seen at 4:3: 1600x1200, each pixel of the
// 320x200 screen a block of 5x6 in one palette index, as zyk-capture
// --scale 5 writes it. The screen it shows, or an empty Png with the fault.
test::Png ScreenOfScreenshot(const test::Png& png, std::string* fault) {
    test::Png screen;
    *fault = "";
    if (png.width != 1600 || png.height != 1200) return *fault = "not 1600x1200", screen;
    if (png.bit_depth != 8 || png.colour_type != PNG_COLOR_TYPE_PALETTE || png.palette.size() != 256)
        return *fault = "not 8-bit indexed with 256 colours", screen;
    screen = png;
    screen.width = 320;
    screen.height = 200;
    screen.pixels.assign(320 * 200, 0);
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x) {
            const uint8_t index = png.pixels[size_t(y) * 1600 + size_t(x)];
            if (x % 5 == 0 && y % 6 == 0) screen.pixels[size_t(y / 6) * 320 + size_t(x / 5)] = index;
            if (index != screen.pixels[size_t(y / 6) * 320 + size_t(x / 5)]) {
                *fault = "pixel " + std::to_string(x) + "," + std::to_string(y) + " is not its 5x6 block's colour";
                return test::Png{};
            }
        }
    return screen;
}

// What the screen in a screenshot must hold: the intro's dots where the
// intro puts them.
std::string CheckScreenshot(const test::Png& shot) {
    std::string fault;
    const test::Png png = ScreenOfScreenshot(shot, &fault);
    if (!fault.empty()) return fault;
    int emblem = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const png_color c = png.palette[png.pixels[size_t(y) * 320 + size_t(x)]];
            if (std::max({c.red, c.green, c.blue}) <= kDark) continue;
            if (!MayBeLit(x, y)) return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is lit";
            emblem += y < kScrollerTop;
        }
    return emblem >= 300 ? "" : "too little of the emblem: " + std::to_string(emblem) + " dots";
}

// Ctrl+F5 saves the screen as zyk0001.png in zyk's current folder and says
// so on its terminal; it is no keystroke, so the run goes on; the next
// press writes zyk0002.png, and a key still ends the run.
TEST_F(WindowRun, CtrlF5SavesTheScreenAndTheRunGoesOn) {
    const std::string folder = test::TempDir("screenshots");
    ASSERT_FALSE(folder.empty());
    ASSERT_NO_FATAL_FAILURE(StartZykIn(folder));
    AwaitPicture([](const Picture& shot) { return CheckPicture(shot); }, "the picture");

    PressKeys("ctrl+F5");
    ASSERT_NO_FATAL_FAILURE(AwaitScreenshot(folder + "/zyk0001.png"));
    Picture shot;
    std::string error;
    ASSERT_TRUE(xtest::Screenshot(display(), window_, &shot, &error)) << error;
    const test::Png first = test::ReadPng(folder + "/zyk0001.png");
    EXPECT_EQ(CheckScreenshot(first), "");
    std::string fault;
    const test::Png screen = ScreenOfScreenshot(first, &fault);
    ASSERT_EQ(fault, "");
    EXPECT_EQ(ScrollerMatches(screen, shot), "");
    ASSERT_TRUE(zyk_.Running()) << "Ctrl+F5 ended the run";

    PressKeys("ctrl+F5");
    ASSERT_NO_FATAL_FAILURE(AwaitScreenshot(folder + "/zyk0002.png"));
    const test::Png second = test::ReadPng(folder + "/zyk0002.png");
    EXPECT_EQ(CheckScreenshot(second), "");
    EXPECT_NE(second.pixels, first.pixels) << "the second screenshot is the first one again";
    ASSERT_TRUE(zyk_.Running()) << "Ctrl+F5 ended the run";

    PressKeys("Escape");
    LeaveTheEndScreen("made by ZYK");
    std::string how;
    ASSERT_EQ(zyk_.Wait(xtest::kEndSeconds, &how), 0) << how;
    EXPECT_EQ(zyk_.out(), "");
    EXPECT_EQ(Unix(zyk_.terminal()), "zyk: screenshot " + folder + "/zyk0001.png\n" + "zyk: screenshot " + folder +
                                         "/zyk0002.png\n" + "made by ZYK\n");
    std::vector<std::string> files = test::FilesIn(folder);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"zyk0001.png", "zyk0002.png"})) << "a temporary file is left";
    for (const std::string& name : files) unlink((folder + "/" + name).c_str());
    rmdir(folder.c_str());
}

// A name already taken, by a file or by a symlink to nowhere, is passed
// over: neither is written through or replaced.
TEST_F(WindowRun, CtrlF5NeverReplacesAFile) {
    const std::string folder = test::TempDir("screenshots");
    ASSERT_FALSE(folder.empty());
    {
        FILE* mine = std::fopen((folder + "/zyk0001.png").c_str(), "w");
        ASSERT_NE(mine, nullptr);
        std::fputs("mine", mine);
        std::fclose(mine);
    }
    ASSERT_EQ(symlink((folder + "/elsewhere.png").c_str(), (folder + "/zyk0002.png").c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(StartZykIn(folder));
    PressKeys("ctrl+F5");
    ASSERT_NO_FATAL_FAILURE(AwaitScreenshot(folder + "/zyk0003.png"));
    EXPECT_EQ(CheckScreenshot(test::ReadPng(folder + "/zyk0003.png")), "");
    EXPECT_EQ(test::ReadFile(folder + "/zyk0001.png"), "mine");
    struct stat there;
    EXPECT_NE(stat((folder + "/elsewhere.png").c_str(), &there), 0) << "written through the symlink";
    PressKeys("Escape");
    LeaveTheEndScreen("made by ZYK");
    std::string how;
    ASSERT_EQ(zyk_.Wait(xtest::kEndSeconds, &how), 0) << how;
    for (const char* name : {"zyk0001.png", "zyk0002.png", "zyk0003.png"}) unlink((folder + "/" + name).c_str());
    EXPECT_EQ(test::FilesIn(folder), std::vector<std::string>{}) << "a temporary file is left";
    rmdir(folder.c_str());
}

class WindowScreenshotFails : public WindowRun, public ::testing::WithParamInterface<xtest::Streams> {};

// A folder that cannot be written (here: removed while zyk runs in it,
// which stops root too) gives a one-line reason on the terminal, or on
// standard error where there is none (a log, say), and the intro runs on
// to the key that ends it.
TEST_P(WindowScreenshotFails, InAFolderThatCannotBeWrittenSaysWhyAndRunsOn) {
    const bool terminal = GetParam() != xtest::Streams::kNoTerminal;
    const std::string folder = test::TempDir("screenshots");
    ASSERT_FALSE(folder.empty());
    ASSERT_NO_FATAL_FAILURE(StartZykIn(folder, GetParam()));
    ASSERT_EQ(rmdir(folder.c_str()), 0);
    PressKeys("ctrl+F5");
    AwaitPicture([](const Picture& shot) { return CheckPicture(shot); }, "the picture after Ctrl+F5");
    PressKeys("space");
    if (terminal) {
        ASSERT_NO_FATAL_FAILURE(AwaitEndScreen("made by ZYK"));
    }
    // The end screen stays until a press that comes after it.
    const auto deadline = Clock::now() + std::chrono::seconds(int(xtest::kStartSeconds));
    while (zyk_.Running()) {
        ASSERT_LT(Clock::now(), deadline) << "zyk did not end on a key";
        PressKeys("space");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::string how;
    ASSERT_EQ(zyk_.Wait(xtest::kEndSeconds, &how), 0) << how;
    const std::string said = terminal ? Unix(zyk_.terminal()) : zyk_.err();
    const size_t line_end = said.find('\n');
    ASSERT_NE(line_end, std::string::npos) << said;
    const std::string reason = said.substr(0, line_end);
    EXPECT_EQ(reason.rfind("zyk: no screenshot: ", 0), 0u) << reason;
    EXPECT_NE(reason.find("zyk0001.png"), std::string::npos) << reason;
    EXPECT_EQ(said.substr(line_end + 1), terminal ? "made by ZYK\n" : "");
    if (terminal) {
        EXPECT_EQ(zyk_.err(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, WindowScreenshotFails,
                         ::testing::Values(xtest::Streams::kTerminalInput, xtest::Streams::kNoTerminal),
                         [](const ::testing::TestParamInfo<xtest::Streams>& info) {
                             return std::string(info.param == xtest::Streams::kNoTerminal ? "NoTerminal" : "Terminal");
                         });

// ---- No display ------------------------------------------------------------

struct NoDisplayCase {
    const char* name;
    const char* display;       // nullptr: unset
    const char* video_driver;  // SDL_VIDEODRIVER; nullptr: unset
};

void PrintTo(const NoDisplayCase& c, std::ostream* os) { *os << c.name; }

class WindowWithoutDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

int caught_signals = 0;
void CountSignal(int) { ++caught_signals; }

// RunInWindow gives up with a one-line reason and leaves everything as it
// was: no SDL, the signal handlers untouched, no run.
TEST_P(WindowWithoutDisplay, RunInWindowReturnsFalseWithAReason) {
    const NoDisplayCase& c = GetParam();
    caught_signals = 0;
    char runtime[] = "/tmp/zyk-no-wayland-XXXXXX";
    ASSERT_NE(mkdtemp(runtime), nullptr);
    // No X server, no Wayland compositor (not even the default wayland-0 socket).
    if (c.display)
        setenv("DISPLAY", c.display, 1);
    else
        unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (c.video_driver)
        setenv("SDL_VIDEODRIVER", c.video_driver, 1);
    else
        unsetenv("SDL_VIDEODRIVER");
    setenv("XDG_RUNTIME_DIR", runtime, 1);

    struct sigaction ours = {}, before_int, before_term, after_int, after_term;
    ours.sa_handler = CountSignal;
    sigemptyset(&ours.sa_mask);
    sigaction(SIGINT, &ours, &before_int);
    sigaction(SIGTERM, &ours, &before_term);
    host::PowerOn();
    host::Pc().retraces = 12345;

    uint8_t code = 77;
    std::string reason;
    EXPECT_FALSE(host::RunInWindow({}, &code, &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
    EXPECT_EQ(code, 77);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u) << "SDL left initialised";
    EXPECT_EQ(host::Pc().retraces, 12345u) << "the machine was touched";
    sigaction(SIGINT, nullptr, &after_int);
    sigaction(SIGTERM, nullptr, &after_term);
    EXPECT_EQ(after_int.sa_handler, CountSignal);
    EXPECT_EQ(after_term.sa_handler, CountSignal);
    raise(SIGINT);
    EXPECT_EQ(caught_signals, 1) << "SIGINT no longer reaches the handler it had";

    sigaction(SIGINT, &before_int, nullptr);
    sigaction(SIGTERM, &before_term, nullptr);
    unsetenv("SDL_VIDEODRIVER");
    rmdir(runtime);
}

INSTANTIATE_TEST_SUITE_P(Displays, WindowWithoutDisplay,
                         ::testing::Values(NoDisplayCase{"DisplayUnset", nullptr, nullptr},
                                           NoDisplayCase{"NoServerAtDisplay", ":64999", nullptr},
                                           // Drivers that show nobody a window, and an empty choice.
                                           NoDisplayCase{"DummyDriver", nullptr, "dummy"},
                                           NoDisplayCase{"OffscreenDriver", nullptr, "offscreen"},
                                           NoDisplayCase{"EmptyDriver", nullptr, ""},
                                           NoDisplayCase{"DummyAfterX11", ":64999", "x11,dummy"},
                                           NoDisplayCase{"DummyBesideADisplay", ":0", "dummy"}),
                         [](const ::testing::TestParamInfo<NoDisplayCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
