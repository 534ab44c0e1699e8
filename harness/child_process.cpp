/*
 * Runs other programs and collects how they ended and what they wrote. Start forks, and the child
 * redirects its descriptors and execs, sending errno back through a pipe if a step it reports
 * fails. Running, Wait, Stop and the destructor share pid_, status_ and reaped_: once the child is
 * reaped its pid may belong to another process, so reaped_ guards against signalling it again. Run
 * ties this together, with output going to unlinked temporary files that are read after the wait.
 */
#include "harness/child_process.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace test {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point Deadline(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// The child's environment, built before fork: only exec may follow it in a
// process that has threads.
std::vector<std::string> ChangedEnvironment(const Environment& changes) {
    // A change "NAME=value" replaces every entry for NAME, and a bare "NAME" just removes it. The
    // prefix includes the "=", so changing PATH leaves PATH_X alone.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    for (const std::string& change : changes) {
        const std::string prefix = change.substr(0, change.find('=')) + "=";
        env.erase(std::remove_if(env.begin(), env.end(),
                                 [&](const std::string& v) { return v.compare(0, prefix.size(), prefix) == 0; }),
                  env.end());
        if (change.find('=') != std::string::npos) env.push_back(change);
    }
    return env;
}

// The pointers lead into the strings themselves, so the vector passed in must stay alive and
// unchanged until exec. The closing null is the end mark exec needs.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(&s[0]);
    pointers.push_back(nullptr);
    return pointers;
}

// Writes errno to the parent and ends; in the child, after fork.
[[noreturn]] void FailInChild(int report) {
    // Copied first, since write may itself change errno.
    const int number = errno;
    (void)!write(report, &number, sizeof number);
    // Not exit, which would run the parent's exit handlers and flush its copied stdio buffers a
    // second time.
    _exit(127);
}

// In the child, after fork: the descriptors, then the program. Only
// async-signal-safe calls from here on.
[[noreturn]] void BecomeProgram(const Launch& launch, char** argv, char** envp, int report, pid_t parent) {
    // Die with the thread that started it, whatever ends that.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    // forkpty already made the child a session leader, and setsid would fail there.
    if (launch.no_terminal && !launch.pseudo_terminal && setsid() < 0) FailInChild(report);
    if (!launch.pseudo_terminal) {
        const int in = open(launch.input.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0 || dup2(in, 0) < 0) FailInChild(report);
    }
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) FailInChild(report);
    // A negative descriptor means /dev/null, or, on a pseudo-terminal, leaving the terminal in
    // place.
    if (launch.output >= 0 || !launch.pseudo_terminal) {
        if (dup2(launch.output >= 0 ? launch.output : null, 1) < 0) FailInChild(report);
    }
    if (launch.error >= 0 || !launch.pseudo_terminal) {
        if (dup2(launch.error >= 0 ? launch.error : null, 2) < 0) FailInChild(report);
    }
    // The flag is cleared after the fork, so the parent's own descriptors stay close-on-exec.
    for (const int fd : launch.inherit) {
        const int flags = fcntl(fd, F_GETFD);
        if (flags < 0 || fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC) < 0) FailInChild(report);
    }
    // An ignored signal stays ignored across exec, so a parent ignoring SIGPIPE would pass that
    // on.
    signal(SIGPIPE, SIG_DFL);
    execvpe(argv[0], argv, envp);
    FailInChild(report);
}

}  // namespace

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
    if (terminal_ >= 0) close(terminal_);
}

bool ChildProcess::Start(const Launch& launch, std::string* error) {
    if (launch.argv.empty()) return *error = "nothing to run", false;
    std::vector<std::string> args = launch.argv, env = ChangedEnvironment(launch.env);
    std::vector<char*> argv = Pointers(args), envp = Pointers(env);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return *error = std::string("pipe: ") + std::strerror(errno), false;
    // Taken before the fork: if the parent dies before the child's prctl, no death signal comes,
    // but getppid no longer matches.
    const pid_t parent = getpid();
    pid_ = launch.pseudo_terminal ? forkpty(&terminal_, nullptr, nullptr, nullptr) : fork();
    if (pid_ == 0) BecomeProgram(launch, argv.data(), envp.data(), report[1], parent);
    const int fork_error = errno;
    // While the parent held this end open, the read below would never see end of file after a
    // successful exec.
    close(report[1]);
    if (pid_ < 0) {
        close(report[0]);
        return *error = std::string("cannot start ") + args[0] + ": " + std::strerror(fork_error), false;
    }
    if (terminal_ >= 0) fcntl(terminal_, F_SETFD, FD_CLOEXEC);
    // The report pipe closes unread on a successful exec.
    int child_error = 0;
    ssize_t got;
    do got = read(report[0], &child_error, sizeof child_error);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    // Zero bytes mean the exec closed the pipe; an int's worth is the child's errno, and that
    // child is about to exit, so it is reaped here.
    if (got > 0) {
        waitpid(pid_, &status_, 0);
        reaped_ = true;
        return *error = "cannot run " + args[0] + ": " + std::strerror(child_error), false;
    }
    return true;
}

// Also does the reaping: the call that finds the child ended stores its status for the methods
// below.
bool ChildProcess::Running() {
    if (pid_ <= 0 || reaped_) return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    return !reaped_;
}

// True means the child ended by itself or by a signal, not that it succeeded. At the deadline it
// is killed and reaped, and the result is false.
bool ChildProcess::Wait(double timeout_s) {
    if (pid_ <= 0) return false;
    const auto deadline = Deadline(timeout_s);
    while (Running()) {
        if (Clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
            reaped_ = true;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A child that outlasts the grace period gets SIGKILL from Wait.
void ChildProcess::Stop(int signal, double grace_s) {
    if (!Running()) return;
    kill(pid_, signal);
    Wait(grace_s);
}

bool ChildProcess::Exited() const { return reaped_ && WIFEXITED(status_); }

// -1 covers a child still running and one ended by a signal.
int ChildProcess::ExitCode() const { return Exited() ? WEXITSTATUS(status_) : -1; }

std::string ChildProcess::HowItEnded() const {
    if (!reaped_) return "still running";
    if (WIFEXITED(status_)) return "exit code " + std::to_string(WEXITSTATUS(status_));
    if (WIFSIGNALED(status_)) return "signal " + std::to_string(WTERMSIG(status_));
    return "status " + std::to_string(status_);
}

// mkdtemp fills in the X's in place; an empty result means failure.
std::string TempDir(const std::string& purpose) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zyk-" + purpose + "-XXXXXX";
    return mkdtemp(&pattern[0]) ? pattern : std::string();
}

// For a POSIX shell: it's becomes 'it'\''s', closing the quotes around an escaped one.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A file that cannot be opened reads as empty.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

CollectedOutput::CollectedOutput() {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/zyk-output-XXXXXX";
    fd_ = mkostemp(&name[0], O_CLOEXEC);
    // The nameless file lasts until its last descriptor closes, so nothing is left behind even
    // after a crash.
    if (fd_ >= 0) unlink(name.c_str());
}

CollectedOutput::~CollectedOutput() {
    if (fd_ >= 0) close(fd_);
}

std::string CollectedOutput::Contents() const {
    std::string text;
    char buffer[65536];
    for (off_t at = 0;;) {
        // The child's descriptor shares this one's file offset; pread leaves it alone, so reading
        // cannot move where the child writes next.
        const ssize_t n = pread(fd_, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, size_t(n));
        at += n;
    }
    return text;
}

Outcome Run(const std::vector<std::string>& argv, const RunOptions& options) {
    Outcome outcome;
    CollectedOutput out, err;
    if (out.fd() < 0 || err.fd() < 0) {
        outcome.err = "no temporary file for the output";
        return outcome;
    }
    Launch launch;
    launch.argv = argv;
    launch.env = options.env;
    launch.input = options.input;
    launch.output = out.fd();
    launch.error = err.fd();
    ChildProcess child;
    std::string error;
    if (!child.Start(launch, &error)) {
        // As a shell says it.
        outcome.ran = true;
        outcome.code = 127;
        outcome.err = error + "\n";
        return outcome;
    }
    // Wait comes first, as Exited needs the reaped status. A timeout or a fatal signal gives ran
    // false and code -1, with the output so far still returned.
    outcome.ran = child.Wait(options.timeout_s) && child.Exited();
    outcome.code = child.ExitCode();
    outcome.out = out.Contents();
    outcome.err = err.Contents();
    return outcome;
}

Outcome RunShell(const std::string& command, const RunOptions& options) {
    return Run({"/bin/sh", "-c", command}, options);
}

}  // namespace test
