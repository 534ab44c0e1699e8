// What the window tests need around zyk: a private X server (Xvfb, or Xorg
// with its dummy driver for a screen that states its refresh), zyk run on it
// under a pseudo-terminal, and the X tools that find its window, press keys
// in it, photograph it and close it.
#ifndef ZYK_TESTS_WINDOW_X_SESSION_H
#define ZYK_TESTS_WINDOW_X_SESSION_H

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "harness/child_process.h"
#include "tests/support/terminal_reading.h"

struct _XDisplay;  // Xlib's Display

namespace xtest {

// Generous, for a loaded two-core machine.
constexpr double kStartSeconds = 60;
constexpr double kEndSeconds = 30;

// Xvfb on a display number it picks itself (-displayfd), screen 0 1920x1080
// at 24 bits a pixel, or `depth`. Stopped when the object goes.
class Xvfb {
public:
    ~Xvfb();
    bool Start(std::string* error, int depth = 24);
    const std::string& display() const { return display_; }
    pid_t pid() const { return server_.pid(); }

private:
    test::ChildProcess server_;
    std::string display_;
};

// Xorg with its dummy video driver (harness/xorg/xorg-dummy): a screen of
// 1280x1024 that states its refresh through RandR, as a monitor does, with
// cvt's modes at the rates given, the first one current. A display number,
// configuration and folder of its own; stopped, and its folder removed,
// when the object goes.
class XorgDummy {
public:
    ~XorgDummy();
    // False with *error; *cannot_start too where Xorg cannot run here at all
    // (it or its dummy driver is not installed, or its wrapper refuses this
    // user), which a test skips on.
    bool Start(const std::vector<int>& rates, std::string* error, bool* cannot_start);
    const std::string& display() const { return display_; }
    // Makes the mode at `hz` the screen's, as xrandr --output DUMMY0 --mode does.
    bool SetMode(int hz, std::string* error);

private:
    test::ChildProcess server_;
    std::string folder_, display_;
};

// Environment changes: "NAME=value" sets, "NAME" alone removes.
using test::Environment;

// Where zyk's standard streams go.
enum class Streams {
    // Its controlling terminal and standard input a pseudo-terminal whose
    // output the test reads (that is where the exit line goes), standard
    // output and standard error separate files.
    kTerminalInput,
    // All three on the pseudo-terminal, as at a person's terminal.
    kAllOnTerminal,
    // No terminal at all, not even a controlling one: standard input
    // /dev/null, the outputs files.
    kNoTerminal,
};

// zyk running.
class ZykProcess {
public:
    ~ZykProcess();
    bool Start(const Environment& env, std::string* error, const std::vector<std::string>& arguments = {},
               Streams streams = Streams::kTerminalInput);
    pid_t pid() const { return child_.pid(); }
    bool Running() { return child_.Running(); }
    // What has reached the terminal so far.
    std::string TerminalSoFar();
    // Waits for zyk to end: its exit code, or -1 if it did not exit in time
    // (it is killed) or ended by a signal (described in *how).
    int Wait(double timeout_s, std::string* how);
    // After Wait.
    const std::string& terminal() const { return terminal_; }
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    void Finish();
    test::ChildProcess child_;
    test::CollectedOutput out_file_, err_file_;
    std::string terminal_, out_, err_;
    std::unique_ptr<test::BackgroundReader> terminal_reader_;  // the terminal, read to its end
};

// Whether zyk has come as far as opening its display: it catches the break
// signals and holds a socket, its connection to the X server.
bool OpeningItsDisplay(int pid);

// The peak of a process's resident memory, in bytes (0 if unknown).
uint64_t PeakMemory(int pid);

// The visible window named exactly "ZYK": its id, or 0 when zyk ended first
// or the time ran out (*why says which).
unsigned long FindZykWindow(const std::string& display, ZykProcess* zyk, double timeout_s, std::string* why);

// An RGB picture of a window as the X server has it.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};
bool Screenshot(const std::string& display, unsigned long window, Picture* picture, std::string* error);

// xdotool with the display set; true when it succeeded.
bool Xdotool(const std::string& display, const std::vector<std::string>& args, std::string* error);

// What a window manager sends when the user clicks a window's close box:
// a WM_PROTOCOLS client message with WM_DELETE_WINDOW.
bool SendDeleteWindow(const std::string& display, unsigned long window, std::string* error);

// Gives X keycode `keycode` these keysyms (by name: "udiaeresis",
// "Udiaeresis"), as xmodmap does: another layout's key for the clients.
bool SetKeySymbols(const std::string& display, int keycode, const std::vector<std::string>& names, std::string* error);

// The screen's root window, for a picture of what the screen shows.
unsigned long ScreenRoot(const std::string& display, std::string* error);
// The screen's own visual, as SDL_VIDEO_X11_VISUALID takes it.
unsigned long ScreenVisual(const std::string& display, std::string* error);

// The window's size as the X server has it.
bool WindowSize(const std::string& display, unsigned long window, int* width, int* height, std::string* error);

// A window that the test's own X client makes and keeps, as a screensaver
// daemon makes one for its hack: mid-grey, so that whatever is drawn over it
// shows. Gone with the object.
class ClientWindow {
public:
    ~ClientWindow();
    // An input-only window, with input_only: one that takes no drawing.
    bool Create(const std::string& display, int width, int height, std::string* error, bool input_only = false);
    unsigned long id() const { return id_; }
    void Resize(int width, int height);
    void Destroy();
    // The input events (keys, buttons, pointer, focus) that clients other
    // than this one have asked for on it, as an X event mask.
    bool OthersInputMask(long* mask, std::string* error);

private:
    ::_XDisplay* display_ = nullptr;
    unsigned long id_ = 0;
};

// Answers _NET_WM_STATE full-screen requests as a window manager does,
// there being none on Xvfb: a request to make a window full screen makes
// it the screen's size at 0,0; a request to end it gives it back its size
// and place.
class FullScreenManager {
public:
    FullScreenManager();
    ~FullScreenManager();
    bool Start(const std::string& display, std::string* error);
    // How many requests it has answered so far.
    int answered() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    std::thread thread_;
};

}  // namespace xtest

#endif
