// Reading what a program writes to a pseudo-terminal (from its master side)
// or to a pipe: the one read loop of every test. A pseudo-terminal's master
// gives EIO rather than an end of file once the last holder of the terminal
// has closed it; both are the end. A signal that interrupts a wait or a
// read is not: it is tried again.
#ifndef ZYK_TESTS_SUPPORT_TERMINAL_READING_H
#define ZYK_TESTS_SUPPORT_TERMINAL_READING_H

#include <errno.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace test {

// A pseudo-terminal in raw mode, so that its master gives the bytes as they
// were written (no CR before LF, no echo); false, nothing left open, where
// none can be had. *name, when asked for, is the terminal's path.
inline bool OpenRawTerminal(int* master, int* slave, std::string* name = nullptr) {
    char path[256];
    if (openpty(master, slave, path, nullptr, nullptr) != 0) return false;
    termios raw;
    if (tcgetattr(*slave, &raw) == 0) {
        cfmakeraw(&raw);
        if (tcsetattr(*slave, TCSANOW, &raw) == 0) {
            if (name) *name = path;
            return true;
        }
    }
    close(*master);
    close(*slave);
    return false;
}

enum class ReadOutcome {
    kGot,         // bytes were appended
    kNothingYet,  // none came within the wait
    kClosed,      // the end: no more will come
};

// Waits up to `wait_ms` for bytes from `fd`, then appends what one read
// gives, at most `most` bytes, to *text.
inline ReadOutcome ReadSome(int fd, int wait_ms, std::string* text, size_t most = 65536) {
    constexpr int kInterruptionsInARow = 100;  // a signal storm is the test's fault, not an end
    char buffer[65536];
    most = std::min(most, sizeof buffer);
    if (most == 0) return ReadOutcome::kNothingYet;
    for (int tries = 0; tries < kInterruptionsInARow; ++tries) {
        pollfd ready = {fd, POLLIN, 0};
        const int polled = poll(&ready, 1, wait_ms);
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0) return ReadOutcome::kClosed;
        if (polled == 0) return ReadOutcome::kNothingYet;
        const ssize_t n = read(fd, buffer, most);
        if (n > 0) {
            text->append(buffer, size_t(n));
            return ReadOutcome::kGot;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReadOutcome::kNothingYet;
        return ReadOutcome::kClosed;
    }
    return ReadOutcome::kNothingYet;
}

// Everything read from `fd` until it closes, `enough` (when given) finds
// what it waits for in the text, or `timeout_s` has passed.
inline std::string ReadUntil(int fd, double timeout_s,
                             const std::function<bool(const std::string& text)>& enough = nullptr) {
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout_s));
    std::string text;
    while (!(enough && enough(text))) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        if (ReadSome(fd, int(std::min<long long>(left, 100)), &text) == ReadOutcome::kClosed) break;
    }
    return text;
}

// Reads `fd` on a thread of its own from construction on, until it closes
// or Finish has taken the last of it.
class BackgroundReader {
public:
    explicit BackgroundReader(int fd) : thread_([this, fd] { ReadAll(fd); }) {}
    ~BackgroundReader() { Finish(); }
    BackgroundReader(const BackgroundReader&) = delete;
    BackgroundReader& operator=(const BackgroundReader&) = delete;

    // What has come so far.
    std::string SoFar() {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

    // Everything: what came, and what still comes before the descriptor
    // closes or stays quiet for a slice (for one whose writer keeps it
    // open), at most kDrainMs after the call.
    std::string Finish() {
        finishing_ = true;
        if (thread_.joinable()) thread_.join();
        return SoFar();
    }

private:
    static constexpr int kSliceMs = 50;
    static constexpr int kDrainMs = 5000;

    void ReadAll(int fd) {
        using Clock = std::chrono::steady_clock;
        Clock::time_point drain_deadline;
        bool draining = false, open = true;
        while (open) {
            if (finishing_ && !draining) {
                draining = true;
                drain_deadline = Clock::now() + std::chrono::milliseconds(kDrainMs);
            }
            std::string got;
            const ReadOutcome outcome = ReadSome(fd, kSliceMs, &got);
            if (!got.empty()) {
                std::lock_guard<std::mutex> lock(mutex_);
                text_ += got;
            }
            open = outcome != ReadOutcome::kClosed &&
                   !(draining && (outcome == ReadOutcome::kNothingYet || Clock::now() >= drain_deadline));
        }
    }

    std::mutex mutex_;
    std::string text_;
    std::atomic<bool> finishing_{false};
    std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace test

#endif
