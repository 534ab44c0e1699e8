/*
 * Runs X servers, zyk and small X clients for window tests, and reads back what happened. A test
 * starts an Xvfb or an Xorg with the dummy driver, gets its display name through a pipe, and
 * passes that name to the helpers below, which open a short-lived connection of their own or run a
 * command with DISPLAY set. ZykProcess collects zyk's output and terminal text, while
 * FindZykWindow polls until its window shows. ClientWindow and FullScreenManager instead keep a
 * connection open for their lifetime. Failures come back as a return value plus a message in the
 * caller's string.
 */
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace xtest {
namespace {

using Clock = std::chrono::steady_clock;

// Steady clock, so a change of the system time neither shortens nor stretches a wait. The cast is
// needed because a duration in double does not convert implicitly to the clock's integer ticks;
// 0.25 becomes a quarter second's worth of them.
Clock::time_point Deadline(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// DISPLAY is given to the command alone, so the test process's own environment stays as it is and
// tests can address several servers. The time limit keeps a hung command from blocking the caller
// for good.
test::Outcome RunOnDisplay(const std::string& display, const std::vector<std::string>& argv) {
    test::RunOptions options;
    options.env = {"DISPLAY=" + display};
    options.timeout_s = kEndSeconds;
    return test::Run(argv, options);
}

// A server started with -displayfd writes its display number there once it
// accepts connections: ":N", or false when it has not within the start time.
bool ReadDisplayNumber(int fd, std::string* display) {
    std::string number;
    // One deadline for the whole number, not a fresh limit for each byte.
    const auto deadline = Deadline(kStartSeconds);
    while (number.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p = {fd, POLLIN, 0};
        // An end of file also wakes poll; read then returns 0 and the loop ends at once. So a
        // server that dies early is noticed without waiting out the deadline, provided the caller
        // has closed its own copy of the write end.
        if (left <= 0 || poll(&p, 1, int(left)) <= 0) break;
        char c;
        if (read(fd, &c, 1) != 1) break;
        number += c;
    }
    // Takes ownership of fd: it is closed on success and on failure, so callers must not close it
    // again.
    close(fd);
    // Digits without the newline are refused, since they may be only part of the number: "9" could
    // be the start of "99". With "99\n" the display becomes ":99".
    if (number.find('\n') == std::string::npos) return false;
    *display = ":" + number.substr(0, number.find('\n'));
    return true;
}

constexpr char kDummyDriver[] = "/usr/lib/xorg/modules/drivers/dummy_drv.so";

}  // namespace

// ---- Xvfb ----------------------------------------------------------------

Xvfb::~Xvfb() { server_.Stop(SIGTERM, 10); }

// Passes the server the write end of a pipe and waits on the read end for the display number. The
// server picks a free number itself, so parallel runs do not collide. A depth of 24 gives the
// screen "1920x1080x24".
bool Xvfb::Start(std::string* error, int depth) {
    test::CollectedOutput log;
    int ready[2];
    // Both ends are close-on-exec, so other children do not hold them open; the write end is named
    // in launch.inherit for the server.
    if (log.fd() < 0 || pipe2(ready, O_CLOEXEC) != 0) return *error = "no log file or pipe", false;
    test::Launch launch;
    // With -noreset the server keeps its state when the last client leaves. The helpers here
    // connect and disconnect on each call, and a reset in between would drop what they had set,
    // such as a keyboard mapping.
    launch.argv = {"Xvfb",      "-displayfd", std::to_string(ready[1]),
                   "-screen",   "0",          "1920x1080x" + std::to_string(depth),
                   "-nolisten", "tcp",        "-noreset"};
    launch.output = launch.error = log.fd();
    launch.inherit = {ready[1]};
    std::string why;
    const bool started = server_.Start(launch, &why);
    // Must come before the read: while this process holds a write end, a server that died would
    // never show as end of file.
    close(ready[1]);
    if (!started) {
        // On this path ReadDisplayNumber is not reached, so the read end is closed here.
        close(ready[0]);
        return *error = "Xvfb did not start (is it installed? apt-get install xvfb): " + why, false;
    }
    if (!ReadDisplayNumber(ready[0], &display_)) {
        *error = "Xvfb did not start (is it installed? apt-get install xvfb): " + log.Contents();
        return false;
    }
    return true;
}

// ---- Xorg's dummy driver ---------------------------------------------------

XorgDummy::~XorgDummy() {
    // Stopped before the folder goes, because the folder holds the server's Xorg.log.
    server_.Stop(SIGTERM, 10);
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

// Sets cannot_start when the machine cannot run this server: a needed file is missing or the
// wrapper refuses the user. Other failures leave it false, so a caller can tell an unsuitable
// machine from a server that broke.
bool XorgDummy::Start(const std::vector<int>& rates, std::string* error, bool* cannot_start) {
    *cannot_start = false;
    // Checked before anything is created, so a machine without the driver leaves no folder or
    // process behind.
    for (const char* path : {"/usr/lib/xorg/Xorg", kDummyDriver}) {
        if (access(path, R_OK) == 0) continue;
        *cannot_start = true;
        *error = std::string("no ") + path + " (apt-get install xserver-xorg-video-dummy)";
        return false;
    }
    folder_ = test::TempDir("xorg-dummy");
    int ready[2];
    if (folder_.empty() || pipe2(ready, O_CLOEXEC) != 0) return *error = "no folder or pipe", false;
    test::CollectedOutput log;
    test::Launch launch;
    launch.argv = {ZYK_XORG_DUMMY, folder_, std::to_string(ready[1])};
    // Each rate follows the folder and the descriptor number as an argument of its own: rates {60,
    // 144} add "60" and "144".
    for (int hz : rates) launch.argv.push_back(std::to_string(hz));
    launch.output = launch.error = log.fd();
    launch.inherit = {ready[1]};
    launch.no_terminal = true;  // never the terminal the tests run in, nor a console's
    std::string why;
    const bool started = server_.Start(launch, &why);
    close(ready[1]);
    if (!started) {
        close(ready[0]);
        return *error = "harness/xorg/xorg-dummy did not start: " + why, false;
    }
    if (ReadDisplayNumber(ready[0], &display_)) return true;
    // The launcher's output and the server's own log are joined, as the reason for a failure may
    // be in either. The wrapper's refusal is then searched for in both.
    const std::string said = log.Contents() + test::ReadFile(folder_ + "/Xorg.log");
    // Debian's setuid wrapper (xserver-xorg-legacy) lets only a console's
    // user start Xorg, unless Xwrapper.config says otherwise.
    *cannot_start = said.find("Only console users are allowed to run the X server") != std::string::npos;
    *error = "Xorg with the dummy driver did not start: " + said;
    return false;
}

// Switches a monitor to the 1280x1024 mode of that rate, found by name: 60 looks for
// "1280x1024_60.00". The error text is filled in beforehand with the "no mode" case and may remain
// after success, so only the return value tells the outcome.
bool XorgDummy::SetMode(int hz, std::string* error) {
    Display* x = XOpenDisplay(display_.c_str());
    if (!x) return *error = "cannot open " + display_, false;
    const std::string name = "1280x1024_" + std::to_string(hz) + ".00";
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x, DefaultRootWindow(x));
    bool set = false;
    *error = "no mode " + name + " on a monitor of " + display_;
    for (int m = 0; resources && m < resources->nmode && !set; ++m) {
        if (name != resources->modes[m].name) continue;
        // Goes through the CRTCs until one accepts the mode. Those without an output are passed
        // over, as they drive no monitor, and a refusal moves on to the next.
        for (int c = 0; c < resources->ncrtc && !set; ++c) {
            XRRCrtcInfo* crtc = XRRGetCrtcInfo(x, resources, resources->crtcs[c]);
            if (crtc && crtc->noutput > 0) {
                // Position, rotation and outputs are handed back as they were read, so only the
                // mode changes.
                set = XRRSetCrtcConfig(x, resources, resources->crtcs[c], CurrentTime, crtc->x, crtc->y,
                                       resources->modes[m].id, crtc->rotation, crtc->outputs,
                                       crtc->noutput) == RRSetConfigSuccess;
                if (!set) *error = "the server refused mode " + name;
            }
            if (crtc) XRRFreeCrtcInfo(crtc);
        }
    }
    if (resources) XRRFreeScreenResources(resources);
    XCloseDisplay(x);
    return set;
}

// ---- Commands ------------------------------------------------------------

bool Xdotool(const std::string& display, const std::vector<std::string>& args, std::string* error) {
    std::vector<std::string> command = {"xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    const test::Outcome result = RunOnDisplay(display, command);
    if (result.ran && result.code == 0) return true;
    *error = "xdotool";
    // The arguments are repeated in the message so that a failing call can be told from others in
    // a test's output.
    for (const std::string& arg : args) *error += " " + arg;
    *error += result.ran ? " failed (" + std::to_string(result.code) + "): " + result.err : " did not finish";
    return false;
}

// ---- zyk -----------------------------------------------------------------

ZykProcess::~ZykProcess() {
    // Killed first, because Finish reads the terminal to its end and that end comes only once zyk
    // has let go of it.
    if (child_.Running()) child_.Stop(SIGKILL, kEndSeconds);
    Finish();
}

// Once zyk has ended: the terminal read to its end, the output files read.
void ZykProcess::Finish() {
    if (terminal_reader_) terminal_ = terminal_reader_->Finish();
    out_ = out_file_.Contents();
    err_ = err_file_.Contents();
}

// Streams decides where output goes. With kNoTerminal there is no pseudo terminal and both outputs
// go to files; with kAllOnTerminal they stay on the terminal and the files remain empty; otherwise
// zyk has a terminal but its outputs still go to files.
bool ZykProcess::Start(const Environment& changes, std::string* error, const std::vector<std::string>& arguments,
                       Streams streams) {
    if (out_file_.fd() < 0 || err_file_.fd() < 0) return *error = "no temporary files", false;
    test::Launch launch;
    launch.argv = {ZYK_BINARY};
    launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
    launch.env = changes;
    launch.pseudo_terminal = streams != Streams::kNoTerminal;
    launch.no_terminal = streams == Streams::kNoTerminal;
    if (streams != Streams::kAllOnTerminal) {
        launch.output = out_file_.fd();
        launch.error = err_file_.fd();
    }
    if (!child_.Start(launch, error)) return false;
    if (!launch.pseudo_terminal) return true;
    // Read in the background from the start: a pseudo terminal buffers little, and zyk would block
    // on writing once it was full. The reader needs the terminal's descriptor, so it is made after
    // the child has started.
    terminal_reader_ = std::make_unique<test::BackgroundReader>(child_.terminal());
    return true;
}

// Usable before Start and without a terminal too: with no reader it gives the stored text, which
// is empty until something was read.
std::string ZykProcess::TerminalSoFar() { return terminal_reader_ ? terminal_reader_->SoFar() : terminal_; }

// Gives the exit code, or -1 if zyk ran out of time or did not exit by itself; only then is how
// written. Finish runs in both cases, so the message can quote stderr.
int ZykProcess::Wait(double timeout_s, std::string* how) {
    const bool in_time = child_.Wait(timeout_s);
    Finish();
    if (!in_time) {
        *how = "zyk did not end within " + std::to_string(int(timeout_s)) + " s; stderr: " + err_;
        return -1;
    }
    if (child_.Exited()) return child_.ExitCode();
    *how = "zyk ended by " + child_.HowItEnded() + "; stderr: " + err_;
    return -1;
}

// Tells from /proc whether the process has come as far as catching both SIGINT and SIGTERM and
// holding a socket. A process that is gone has no status to read, leaves the mask at 0 and gives
// false.
bool OpeningItsDisplay(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    unsigned long long caught = 0;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0) caught = std::stoull(line.substr(7), nullptr, 16);
    // SigCgt is a hexadecimal mask in which signal n has bit n - 1. SIGINT (2) is 0x2 and SIGTERM
    // (15) is 0x4000, so a mask of 4002 passes and 4000 does not.
    for (int signal : {SIGINT, SIGTERM})
        if (!(caught & (1ull << (signal - 1)))) return false;
    std::error_code error;
    // Descriptors can close while they are listed. The error code makes a vanished link yield an
    // empty target, which is simply not a socket.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        if (target.rfind("socket:", 0) == 0) return true;
    }
    return false;
}

// Peak resident memory in bytes. The kernel gives it in kB: "VmHWM: 5120 kB" becomes 5120 * 1024 =
// 5242880. The result is 0 if the process or the line is absent.
uint64_t PeakMemory(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    return 0;
}

// Returns 0, which is no window's id, on failure. The deadline is checked between searches, so a
// search under way may run past it, and a timeout of 0 makes no search.
unsigned long FindZykWindow(const std::string& display, ZykProcess* zyk, double timeout_s, std::string* why) {
    const auto deadline = Deadline(timeout_s);
    while (Clock::now() < deadline) {
        const test::Outcome found = RunOnDisplay(display, {"xdotool", "search", "--onlyvisible", "--name", "^ZYK$"});
        // The output has one id to a line and stoul stops at the newline, so the first window
        // listed is taken.
        if (found.ran && found.code == 0 && !found.out.empty()) return std::stoul(found.out);
        if (found.ran && found.code == 127) {
            *why = "xdotool is not installed (apt-get install xdotool)";
            return 0;
        }
        // Asked after the search, so that an early end of zyk is reported at once with its stderr
        // instead of as a timeout.
        if (!zyk->Running()) {
            std::string how;
            // A timeout of 0 suffices as zyk has already ended; the call is for its exit code and
            // to have err() filled.
            const int code = zyk->Wait(0, &how);
            *why = "zyk ended (code " + std::to_string(code) + ") before its window showed; stderr: " + zyk->err();
            return 0;
        }
        Pause(100);
    }
    *why = "no window named ZYK within " + std::to_string(int(timeout_s)) + " s";
    return 0;
}

// ---- Looking at the window -------------------------------------------------

bool Screenshot(const std::string& display, unsigned long window, Picture* picture, std::string* error) {
    const test::Outcome shot =
        RunOnDisplay(display, {"import", "-window", std::to_string(window), "-depth", "8", "ppm:-"});
    if (!shot.ran || shot.code != 0) {
        *error =
            shot.code == 127 ? "import is not installed (apt-get install imagemagick)" : "import failed: " + shot.err;
        return false;
    }
    // P6 <width> <height> <maxval> and one whitespace, then the pixels, one
    // byte a sample (two, high byte first, if maxval is over 255).
    std::istringstream header(shot.out);
    std::string magic;
    int maxval = 0;
    header >> magic >> picture->width >> picture->height >> maxval;
    if (magic != "P6" || !header || (maxval != 255 && maxval != 65535)) {
        *error = "import gave no PPM";
        return false;
    }
    // The stream stands just behind maxval, and one whitespace byte follows. For "P6\n640
    // 480\n255\n" that is offset 14, so pixels start at 15 and at least 15 + 640 * 480 * 3 =
    // 921615 bytes are needed.
    const size_t start = size_t(header.tellg()) + 1;
    const size_t sample = maxval > 255 ? 2 : 1;
    const size_t samples = size_t(picture->width) * size_t(picture->height) * 3;
    if (shot.out.size() < start + samples * sample) {
        *error = "import gave a short PPM";
        return false;
    }
    picture->rgb.resize(samples);
    // With two bytes a sample the step is 2 and the first, high byte is kept: 0x80FF becomes 0x80.
    // The picture thus has 8 bits a sample whatever import wrote.
    for (size_t k = 0; k < samples; ++k) picture->rgb[k] = uint8_t(shot.out[start + k * sample]);
    return true;
}

// Asks the window to close as a window manager does when its close button is pressed. Success
// means that the request was sent, not that the client has acted on it.
bool SendDeleteWindow(const std::string& display, unsigned long window, std::string* error) {
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return *error = "cannot open " + display, false;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client has selected.
    const Status sent = XSendEvent(x, window, False, NoEventMask, &event);
    XSync(x, False);
    XCloseDisplay(x);
    if (!sent) *error = "XSendEvent failed";
    return sent;
}

// Gives one key its symbols, in the order of the names: {"a", "A"} means a plain and A with Shift.
// The mapping belongs to the server, so it outlasts this connection and applies to every client.
bool SetKeySymbols(const std::string& display, int keycode, const std::vector<std::string>& names, std::string* error) {
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return *error = "cannot open " + display, false;
    std::vector<KeySym> symbols;
    for (const std::string& name : names) {
        symbols.push_back(XStringToKeysym(name.c_str()));
        // All names are looked up before the change, so an unknown one leaves the key as it was.
        if (symbols.back() == NoSymbol) {
            XCloseDisplay(x);
            return *error = "no keysym " + name, false;
        }
    }
    XChangeKeyboardMapping(x, keycode, int(symbols.size()), symbols.data(), 1);
    XSync(x, False);
    XCloseDisplay(x);
    return true;
}

// The id remains valid after the connection closes, since the root window belongs to the server. 0
// means failure.
unsigned long ScreenRoot(const std::string& display, std::string* error) {
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return *error = "cannot open " + display, 0;
    const unsigned long root = DefaultRootWindow(x);
    XCloseDisplay(x);
    return root;
}

// Returns the visual's id, not the Visual pointer, which belongs to the connection closed here. 0
// means failure.
unsigned long ScreenVisual(const std::string& display, std::string* error) {
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return *error = "cannot open " + display, 0;
    const unsigned long visual = XVisualIDFromVisual(DefaultVisual(x, DefaultScreen(x)));
    XCloseDisplay(x);
    return visual;
}

// Leaves width and height untouched on failure. The size is that of the window's inside, without
// its border.
bool WindowSize(const std::string& display, unsigned long window, int* width, int* height, std::string* error) {
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return *error = "cannot open " + display, false;
    XWindowAttributes attributes;
    const bool ok = XGetWindowAttributes(x, window, &attributes);
    XCloseDisplay(x);
    if (!ok) return *error = "no such window", false;
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

// ---- A window of another client -----------------------------------------

ClientWindow::~ClientWindow() {
    // By default the server destroys a client's windows when its connection closes, so the window
    // goes with this object if Destroy was not called.
    if (display_) XCloseDisplay(display_);
}

bool ClientWindow::Create(const std::string& display, int width, int height, std::string* error, bool input_only) {
    display_ = XOpenDisplay(display.c_str());
    if (!display_) return *error = "cannot open " + display, false;
    const int screen = DefaultScreen(display_);
    XSetWindowAttributes attributes = {};
    attributes.background_pixel = 0x808080;  // in the 24-bit true-colour visual of Xvfb's screen
    // An InputOnly window has no pixels: it must have border width 0, and setting a background on
    // it is an error, hence the empty value mask.
    id_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, unsigned(width), unsigned(height), 0,
                        CopyFromParent, input_only ? InputOnly : InputOutput, CopyFromParent,
                        input_only ? 0 : CWBackPixel, &attributes);
    XStoreName(display_, id_, "client window");
    XMapWindow(display_, id_);
    // Returns once the server has handled the requests, so other connections can find the window
    // by then. Resize and Destroy wait likewise.
    XSync(display_, False);
    return true;
}

void ClientWindow::Resize(int width, int height) {
    XResizeWindow(display_, id_, unsigned(width), unsigned(height));
    XSync(display_, False);
}

void ClientWindow::Destroy() {
    XDestroyWindow(display_, id_);
    XSync(display_, False);
}

// Which kinds of input other clients have selected on this window. Create selects no events, so
// this client's own mask hides nothing. If another client selects KeyPressMask (0x1) and
// StructureNotifyMask (0x20000), all_event_masks is 0x20001 and the result 0x1.
bool ClientWindow::OthersInputMask(long* mask, std::string* error) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, id_, &attributes)) return *error = "no attributes of the window", false;
    constexpr long kInput = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            ButtonMotionMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask | KeymapStateMask;
    *mask = attributes.all_event_masks & ~attributes.your_event_mask & kInput;
    return true;
}

// ---- A window manager's full-screen part -----------------------------------

struct FullScreenManager::State {
    Display* x = nullptr;
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    Atom state = 0, fullscreen = 0;
    struct Saved {
        Window window;
        int x, y, w, h;
    };
    // Where each window was before it went full screen. Being listed here is also what marks a
    // window as full screen.
    std::vector<Saved> saved;
};

FullScreenManager::FullScreenManager() = default;

// The order matters: the thread uses the connection and State through a plain pointer, so it must
// have ended before either goes. It notices stop within about 50 ms when idle.
FullScreenManager::~FullScreenManager() {
    if (!state_) return;
    state_->stop = true;
    if (thread_.joinable()) thread_.join();
    XCloseDisplay(state_->x);
}

int FullScreenManager::answered() const { return state_ ? state_->answered.load() : 0; }

bool FullScreenManager::Start(const std::string& display, std::string* error) {
    state_ = std::make_unique<State>();
    State* s = state_.get();
    s->x = XOpenDisplay(display.c_str());
    if (!s->x) {
        // Without state_ the destructor and answered() treat the object as never started.
        state_.reset();
        return *error = "cannot open " + display, false;
    }
    s->state = XInternAtom(s->x, "_NET_WM_STATE", False);
    s->fullscreen = XInternAtom(s->x, "_NET_WM_STATE_FULLSCREEN", False);
    // Says so as a window manager does: a check window, and full screen
    // among what it supports.
    const Window root = DefaultRootWindow(s->x);
    const Window check = XCreateSimpleWindow(s->x, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom supported[] = {s->state, s->fullscreen};
    XChangeProperty(s->x, root, XInternAtom(s->x, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    XChangeProperty(s->x, root, XInternAtom(s->x, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported), 2);
    // Clients send their requests to the root window for whoever listens to
    // its substructure.
    XSelectInput(s->x, root, SubstructureNotifyMask);
    // The announcement and the event selection are in force when Start returns, so a client
    // started afterwards finds a window manager and its requests are received.
    XSync(s->x, False);
    thread_ = std::thread([s] {
        while (!s->stop) {
            // Xlib may already hold events it has read from the socket, and poll would not see
            // those. So its queue is asked first, and the socket is waited on only when that is
            // empty.
            if (!XPending(s->x)) {
                pollfd p = {ConnectionNumber(s->x), POLLIN, 0};
                poll(&p, 1, 50);
                continue;
            }
            XEvent event;
            XNextEvent(s->x, &event);
            if (event.type != ClientMessage || event.xclient.message_type != s->state) continue;
            const long action = event.xclient.data.l[0];  // 0 remove, 1 add, 2 toggle
            // One request can name two states, so both places are looked at. Requests about other
            // states are dropped and not counted as answered.
            if (Atom(event.xclient.data.l[1]) != s->fullscreen && Atom(event.xclient.data.l[2]) != s->fullscreen)
                continue;
            const Window window = event.xclient.window;
            auto saved = std::find_if(s->saved.begin(), s->saved.end(),
                                      [window](const State::Saved& v) { return v.window == window; });
            const bool full_now = saved != s->saved.end();
            // A toggle on a window not listed makes it full screen, on a listed one restores it.
            // Adding twice or removing what is not there changes nothing, yet still counts as
            // answered.
            const bool make_full = action == 1 || (action == 2 && !full_now);
            if (make_full && !full_now) {
                XWindowAttributes a;
                XGetWindowAttributes(s->x, window, &a);
                // Saved before the resize, as the old place could not be read afterwards.
                s->saved.push_back({window, a.x, a.y, a.width, a.height});
                const Screen* screen = DefaultScreenOfDisplay(s->x);
                XMoveResizeWindow(s->x, window, 0, 0, unsigned(screen->width), unsigned(screen->height));
                // A long, because Xlib takes 32-bit property data as an array of longs even where
                // a long has 64 bits.
                const long value = long(s->fullscreen);
                XChangeProperty(s->x, window, s->state, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&value), 1);
            } else if (!make_full && full_now) {
                XMoveResizeWindow(s->x, window, saved->x, saved->y, unsigned(saved->w), unsigned(saved->h));
                XDeleteProperty(s->x, window, s->state);
                s->saved.erase(saved);
            }
            // Counted before the requests leave: whoever sees the window's
            // new size sees the answer counted.
            ++s->answered;
            XSync(s->x, False);
        }
    });
    return true;
}

}  // namespace xtest
