#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

extern char** environ;

namespace xtest {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point Deadline(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The environment for a child, built before fork: only exec follows it.
std::vector<std::string> ChangedEnvironment(const Environment& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    for (const std::string& change : changes) {
        const std::string name = change.substr(0, change.find('='));
        env.erase(std::remove_if(env.begin(), env.end(),
                                 [&](const std::string& v) { return v.compare(0, name.size() + 1, name + "=") == 0; }),
                  env.end());
        if (change.find('=') != std::string::npos) env.push_back(change);
    }
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(&s[0]);
    pointers.push_back(nullptr);
    return pointers;
}

// Reads fd to its end (or EIO, which a pseudo-terminal's master gives once
// the terminal has closed) into *text, then closes it.
std::thread Reader(int fd, std::string* text) {
    return std::thread([fd, text] {
        char buffer[65536];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) text->append(buffer, size_t(n));
            else if (n < 0 && errno == EINTR) continue;
            else break;
        }
        close(fd);
    });
}

// Waits for pid until the deadline; SIGKILLs it then. True when it ended in
// time, with *status.
bool WaitUntil(pid_t pid, Clock::time_point deadline, int* status) {
    for (;;) {
        const pid_t done = waitpid(pid, status, WNOHANG);
        if (done == pid) return true;
        if (done < 0 && errno != EINTR) return false;
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, status, 0);
            return false;
        }
        Pause(10);
    }
}

// In a child before exec: die with the test, whatever ends it.
void DieWithParent() { prctl(PR_SET_PDEATHSIG, SIGKILL); }

}  // namespace

// ---- Xvfb ----------------------------------------------------------------

Xvfb::~Xvfb() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status;
    if (!WaitUntil(pid_, Deadline(10), &status)) kill(pid_, SIGKILL);
}

bool Xvfb::Start(std::string* error) {
    char log_template[] = "/tmp/zyk-xvfb-XXXXXX";
    const int log_fd = mkstemp(log_template);
    if (log_fd < 0) return *error = "mkstemp failed", false;
    log_ = log_template;
    int ready[2];
    if (pipe(ready) != 0) return *error = "pipe failed", false;
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", "1920x1080x24",
                                     "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv = Pointers(args);
    pid_ = fork();
    if (pid_ == 0) {
        DieWithParent();
        close(ready[0]);
        dup2(log_fd, 1);
        dup2(log_fd, 2);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    close(log_fd);
    close(ready[1]);
    if (pid_ < 0) return *error = "fork failed", false;
    // Xvfb writes its display number when it accepts connections.
    std::string number;
    const auto deadline = Deadline(kStartSeconds);
    while (number.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p = {ready[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, int(left)) <= 0) break;
        char c;
        if (read(ready[0], &c, 1) != 1) break;
        number += c;
    }
    close(ready[0]);
    if (number.find('\n') == std::string::npos) {
        std::ifstream log(log_);
        std::stringstream text;
        text << log.rdbuf();
        *error = "Xvfb did not start (is it installed? apt-get install xvfb): " + text.str();
        return false;
    }
    unlink(log_.c_str());
    display_ = ":" + number.substr(0, number.find('\n'));
    return true;
}

// ---- Commands ------------------------------------------------------------

CommandResult RunCommand(const std::vector<std::string>& command, const Environment& changes, double timeout_s) {
    CommandResult result;
    std::vector<std::string> args = command, env = ChangedEnvironment(changes);
    std::vector<char*> argv = Pointers(args), envp = Pointers(env);
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return result;
    const pid_t pid = fork();
    if (pid == 0) {
        DieWithParent();
        dup2(out[1], 1);
        dup2(err[1], 2);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    std::thread read_out = Reader(out[0], &result.out), read_err = Reader(err[0], &result.err);
    int status = 0;
    result.ran = pid > 0 && WaitUntil(pid, Deadline(timeout_s), &status);
    read_out.join();
    read_err.join();
    if (result.ran && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    else result.ran = false;
    return result;
}

bool Xdotool(const std::string& display, const std::vector<std::string>& args, std::string* error) {
    std::vector<std::string> command = {"xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    const CommandResult result = RunCommand(command, {"DISPLAY=" + display});
    if (result.ran && result.exit_code == 0) return true;
    *error = "xdotool";
    for (const std::string& arg : args) *error += " " + arg;
    *error += result.ran ? " failed (" + std::to_string(result.exit_code) + "): " + result.err : " did not finish";
    return false;
}

// ---- zyk -----------------------------------------------------------------

ZykProcess::~ZykProcess() {
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
    }
    JoinReaders();
}

void ZykProcess::JoinReaders() {
    for (std::thread& reader : readers_)
        if (reader.joinable()) reader.join();
    readers_.clear();
}

bool ZykProcess::Start(const Environment& changes, std::string* error) {
    std::vector<std::string> args = {ZYK_BINARY}, env = ChangedEnvironment(changes);
    std::vector<char*> argv = Pointers(args), envp = Pointers(env);
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return *error = "pipe failed", false;
    int master = -1;
    pid_ = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
        // The pseudo-terminal is stdin and the controlling terminal; stdout
        // and stderr go to their own pipes.
        DieWithParent();
        dup2(out[1], 1);
        dup2(err[1], 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    if (pid_ < 0) {
        close(out[0]);
        close(err[0]);
        return *error = "forkpty failed", false;
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    readers_.push_back(Reader(master, &terminal_));
    readers_.push_back(Reader(out[0], &out_));
    readers_.push_back(Reader(err[0], &err_));
    return true;
}

void ZykProcess::Reap(int status) {
    reaped_ = true;
    status_ = status;
}

bool ZykProcess::Running() {
    if (reaped_) return false;
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) Reap(status);
    return !reaped_;
}

int ZykProcess::Wait(double timeout_s, std::string* how) {
    if (!reaped_) {
        int status = 0;
        const bool in_time = WaitUntil(pid_, Deadline(timeout_s), &status);
        Reap(status);
        if (!in_time) {
            JoinReaders();
            *how = "zyk did not end within " + std::to_string(int(timeout_s)) + " s; stderr: " + err_;
            return -1;
        }
    }
    JoinReaders();
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    *how = "zyk ended by signal " + std::to_string(WTERMSIG(status_)) + "; stderr: " + err_;
    return -1;
}

unsigned long FindZykWindow(const std::string& display, ZykProcess* zyk, double timeout_s, std::string* why) {
    const auto deadline = Deadline(timeout_s);
    while (Clock::now() < deadline) {
        const CommandResult found =
            RunCommand({"xdotool", "search", "--onlyvisible", "--name", "^ZYK$"}, {"DISPLAY=" + display});
        if (found.ran && found.exit_code == 0 && !found.out.empty()) return std::stoul(found.out);
        if (found.ran && found.exit_code == 127) {
            *why = "xdotool is not installed (apt-get install xdotool)";
            return 0;
        }
        if (!zyk->Running()) {
            std::string how;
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
    const CommandResult shot =
        RunCommand({"import", "-window", std::to_string(window), "-depth", "8", "ppm:-"}, {"DISPLAY=" + display});
    if (!shot.ran || shot.exit_code != 0) {
        *error = shot.exit_code == 127 ? "import is not installed (apt-get install imagemagick)"
                                       : "import failed: " + shot.err;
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
    const size_t start = size_t(header.tellg()) + 1;
    const size_t sample = maxval > 255 ? 2 : 1;
    const size_t samples = size_t(picture->width) * size_t(picture->height) * 3;
    if (shot.out.size() < start + samples * sample) {
        *error = "import gave a short PPM";
        return false;
    }
    picture->rgb.resize(samples);
    for (size_t k = 0; k < samples; ++k) picture->rgb[k] = uint8_t(shot.out[start + k * sample]);
    return true;
}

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
    const Status sent = XSendEvent(x, window, False, NoEventMask, &event);
    XSync(x, False);
    XCloseDisplay(x);
    if (!sent) *error = "XSendEvent failed";
    return sent;
}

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
    std::vector<Saved> saved;
};

FullScreenManager::FullScreenManager() = default;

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
        state_.reset();
        return *error = "cannot open " + display, false;
    }
    s->state = XInternAtom(s->x, "_NET_WM_STATE", False);
    s->fullscreen = XInternAtom(s->x, "_NET_WM_STATE_FULLSCREEN", False);
    // Clients send their requests to the root window for whoever listens to
    // its substructure.
    XSelectInput(s->x, DefaultRootWindow(s->x), SubstructureNotifyMask);
    XSync(s->x, False);
    thread_ = std::thread([s] {
        while (!s->stop) {
            if (!XPending(s->x)) {
                pollfd p = {ConnectionNumber(s->x), POLLIN, 0};
                poll(&p, 1, 50);
                continue;
            }
            XEvent event;
            XNextEvent(s->x, &event);
            if (event.type != ClientMessage || event.xclient.message_type != s->state) continue;
            const long action = event.xclient.data.l[0];  // 0 remove, 1 add, 2 toggle
            if (Atom(event.xclient.data.l[1]) != s->fullscreen && Atom(event.xclient.data.l[2]) != s->fullscreen)
                continue;
            const Window window = event.xclient.window;
            auto saved = std::find_if(s->saved.begin(), s->saved.end(),
                                      [window](const State::Saved& v) { return v.window == window; });
            const bool full_now = saved != s->saved.end();
            const bool make_full = action == 1 || (action == 2 && !full_now);
            if (make_full && !full_now) {
                XWindowAttributes a;
                XGetWindowAttributes(s->x, window, &a);
                s->saved.push_back({window, a.x, a.y, a.width, a.height});
                const Screen* screen = DefaultScreenOfDisplay(s->x);
                XMoveResizeWindow(s->x, window, 0, 0, unsigned(screen->width), unsigned(screen->height));
                const long value = long(s->fullscreen);
                XChangeProperty(s->x, window, s->state, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&value), 1);
            } else if (!make_full && full_now) {
                XMoveResizeWindow(s->x, window, saved->x, saved->y, unsigned(saved->w), unsigned(saved->h));
                XDeleteProperty(s->x, window, s->state);
                s->saved.erase(saved);
            }
            XSync(s->x, False);
            ++s->answered;
        }
    });
    return true;
}

}  // namespace xtest
