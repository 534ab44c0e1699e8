/*
 * Turns retrace numbers into deadlines counted from one anchor, the pair start_ and first_.
 * WaitFor sleeps until a deadline or hands a late retrace to Arrived, which measures the lateness
 * and moves the anchor after a stall. Start has to run first, or the anchor time is the clock's
 * epoch.
 */
#include "platform/host/retrace_pacer.h"

#include <thread>

#include "platform/emulated/emulated_pc.h"

namespace host {
namespace {

constexpr double kStallFrames = 8;

}  // namespace

void RetracePacer::Start() {
    start_ = std::chrono::steady_clock::now();
    first_ = 0;
}

std::chrono::steady_clock::time_point RetracePacer::DueTime(uint64_t n) const {
    using Seconds = std::chrono::duration<double>;
    // The subtraction is unsigned, so n must not be below first_.
    return start_ +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(Seconds(double(n - first_) / kRetraceHz));
}

double RetracePacer::WaitFor(uint64_t n) {
    const auto due = DueTime(n);
    if (std::chrono::steady_clock::now() >= due) return Arrived(n);
    std::this_thread::sleep_until(due);
    return 0;
}

double RetracePacer::Arrived(uint64_t n) {
    using Seconds = std::chrono::duration<double>;
    const auto now = std::chrono::steady_clock::now();
    const auto due = DueTime(n);
    if (now <= due) return 0;
    const double late = Seconds(now - due).count() * kRetraceHz;
    // Eight frames are about 114 ms at 70.086 Hz; a smaller delay keeps the anchor, so the
    // following retraces catch up.
    if (late > kStallFrames) {
        start_ = now;
        first_ = n;
    }
    return late;
}

}  // namespace host
