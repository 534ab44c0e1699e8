/*
 * Keeps a single line on stderr up to date by redrawing it in place. Update and Stalled both
 * return to the start of the line, clear what is left of the old text and mark the line as
 * showing. Finish ends it once, so the destructor's call after an explicit one prints nothing.
 */
#include "platform/capture/progress_line.h"

#include <unistd.h>

#include <cstdio>

namespace host {

ProgressLine::ProgressLine(int64_t total)
    : total_(total), on_terminal_(isatty(STDERR_FILENO) == 1), started_(Clock::now()) {}

void ProgressLine::Finish() {
    if (showing_) std::fputs("\n", stderr);
    showing_ = false;
}

void ProgressLine::Update(int64_t done) {
    // Kept even when nothing is drawn, since Stalled prints it.
    done_ = done;
    if (!on_terminal_) return;
    const Clock::time_point now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    if (elapsed < 1.0) return;
    // Four times a second is plenty to read, and the last frame is always shown.
    if (showing_ && done < total_ && now - shown_ < std::chrono::milliseconds(250)) return;
    shown_ = now;
    showing_ = true;
    const double rate = done / elapsed;
    // With 600 of 2400 frames done in 10 s, the rate is 60 and 30 s are left.
    const double left = rate > 0 ? (total_ - done) / rate : 0;
    std::fprintf(stderr, "\r%lld of %lld frames, %.0f frames a second, %.0f s left\033[K", (long long)done,
                 (long long)total_, rate, left);
    std::fflush(stderr);
}

void ProgressLine::Stalled(const char* program, const std::string& what) {
    if (!on_terminal_) {
        std::fprintf(stderr, "%s: %s\n", program, what.c_str());
        return;
    }
    showing_ = true;
    shown_ = Clock::now();
    std::fprintf(stderr, "\r%lld of %lld frames, %s\033[K", (long long)done_, (long long)total_, what.c_str());
    std::fflush(stderr);
}

}  // namespace host
