// Running the project's programs and the tools around them (tmux, Xvfb,
// xdotool, DOSBox) from tests and benchmarks: start one and keep it, or run
// one to its end and take what it printed. Every wait has a deadline, and a
// child never outlives the thread that started it.
#ifndef ZYK_HARNESS_CHILD_PROCESS_H
#define ZYK_HARNESS_CHILD_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace test {

// Changes to the environment a child gets: "NAME=value" sets NAME, "NAME"
// alone removes it. Everything else is the test's own environment.
using Environment = std::vector<std::string>;

// How to start a program.
struct Launch {
    std::vector<std::string> argv;  // argv[0] is looked up in PATH when it has no slash
    Environment env;
    std::string input = "/dev/null";  // opened as standard input
    // Descriptors that become standard output and standard error; -1 is
    // /dev/null (or the pseudo-terminal, with one).
    int output = -1, error = -1;
    // Further descriptors the program keeps, at the same numbers.
    std::vector<int> inherit;
    // A pseudo-terminal of its own as controlling terminal and standard input.
    bool pseudo_terminal = false;
    // Without one, a session of its own: no controlling terminal at all, so
    // that nothing it writes there reaches the terminal the tests run in.
    bool no_terminal = false;
};

class ChildProcess {
public:
    ChildProcess() = default;
    // A child still running is killed (SIGKILL) and reaped.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False, with *error, when it could not be started (a program that is not
    // there included).
    bool Start(const Launch& launch, std::string* error);
    pid_t pid() const { return pid_; }
    // The pseudo-terminal's master side, with Launch::pseudo_terminal; it
    // stays open while this object lives.
    int terminal() const { return terminal_; }

    bool Running();
    // Waits for it to end, at most timeout_s; a child still running then is
    // killed (SIGKILL) and the answer is false.
    bool Wait(double timeout_s);
    // Sends `signal` and waits up to grace_s before killing it.
    void Stop(int signal, double grace_s);

    // Once it has ended: the wait status, and what it means.
    int status() const { return status_; }
    bool Exited() const;
    int ExitCode() const;            // -1 unless it exited
    std::string HowItEnded() const;  // "exit code 3", "signal 9"

private:
    pid_t pid_ = -1;
    int terminal_ = -1;
    int status_ = 0;
    bool reaped_ = false;
};

// An unlinked temporary file that collects one output stream of a child.
class CollectedOutput {
public:
    CollectedOutput();
    ~CollectedOutput();
    CollectedOutput(const CollectedOutput&) = delete;
    CollectedOutput& operator=(const CollectedOutput&) = delete;
    int fd() const { return fd_; }  // -1 when none could be made
    std::string Contents() const;

private:
    int fd_ = -1;
};

// A program run to its end.
struct Outcome {
    bool ran = false;  // started, and exited before the deadline
    int code = -1;     // its exit code; -1 when it did not exit; 127 when it could not be run, as a shell says
    std::string out, err;
};

struct RunOptions {
    Environment env;
    std::string input = "/dev/null";
    double timeout_s = 60;
};

// Runs argv to its end. What it prints is collected in files, not pipes: a
// server it starts (tmux) may keep its descriptors open long after it ends.
Outcome Run(const std::vector<std::string>& argv, const RunOptions& options = RunOptions());

// `text` in single quotes, one word for the shell whatever it holds.
std::string Quote(const std::string& text);

// Runs `command` through sh, for tests that want the shell's redirections.
Outcome RunShell(const std::string& command, const RunOptions& options = RunOptions());

// A new private folder under $TMPDIR (or /tmp), named zyk-<purpose>-XXXXXX;
// empty when none could be made.
std::string TempDir(const std::string& purpose = "test");

// A file's whole contents; empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace test

#endif
