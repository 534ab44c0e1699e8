// A line on stderr that says how a long capture is getting on: frames done
// of all, frames a second, time left. Only on a terminal, and only once the
// job has taken more than a second.
#ifndef ZYK_PLATFORM_CAPTURE_PROGRESS_LINE_H
#define ZYK_PLATFORM_CAPTURE_PROGRESS_LINE_H

#include <stdint.h>

#include <chrono>

namespace host {

class ProgressLine {
public:
    explicit ProgressLine(int64_t total);
    ~ProgressLine() { Finish(); }

    void Update(int64_t done);
    // Ends the line if one was shown, so what is printed next starts a line.
    void Finish();

private:
    using Clock = std::chrono::steady_clock;
    const int64_t total_;
    const bool on_terminal_;
    const Clock::time_point started_;
    Clock::time_point shown_ = {};
    bool showing_ = false;
};

}  // namespace host

#endif
