// A line on stderr that says how a long capture is getting on: frames done
// of all, frames a second, time left. Only on a terminal, and only once the
// job has taken more than a second. A stall is told on it too, or on
// stderr where there is no line.
#ifndef ZYK_PLATFORM_CAPTURE_PROGRESS_LINE_H
#define ZYK_PLATFORM_CAPTURE_PROGRESS_LINE_H

#include <stdint.h>

#include <chrono>
#include <string>

namespace host {

class ProgressLine {
public:
    explicit ProgressLine(int64_t total);
    ~ProgressLine() { Finish(); }

    void Update(int64_t done);
    // `what` holds the job up ("waiting for ffmpeg ..."): said on the line
    // until the next Update, or once on stderr as "PROGRAM: what".
    void Stalled(const char* program, const std::string& what);
    // Ends the line if one was shown, so what is printed next starts a line.
    void Finish();

private:
    using Clock = std::chrono::steady_clock;
    const int64_t total_;
    const bool on_terminal_;
    const Clock::time_point started_;
    Clock::time_point shown_ = {};
    bool showing_ = false;
    int64_t done_ = 0;
};

}  // namespace host

#endif
