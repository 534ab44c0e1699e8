/*
 * Keeps a schedule of retraces as an anchor (start_, first_) plus a whole number of periods at
 * rate_. The waiting and following methods get their deadline from DueTime, which first takes up a
 * changed Pc().refresh, so they agree on one rate. Stalls, rate changes and a slow display are all
 * handled by moving the anchor.
 */
#include "platform/live_run/retrace_pacer.h"

#include <algorithm>
#include <thread>

#include "platform/emulated/emulated_pc.h"

namespace host {
namespace {

constexpr double kStallFrames = 8;
// The most a display moves the schedule later in a frame: a 256th of a
// period, so that one up to 0.4 % slower than it says is followed.
constexpr int kFollowSteps = 256;

class SteadyClock : public PacerClock {
public:
    TimePoint Now() override { return std::chrono::steady_clock::now(); }
    void SleepUntil(TimePoint when) override { std::this_thread::sleep_until(when); }
};

}  // namespace

PacerClock& SteadyPacerClock() {
    static SteadyClock clock;
    return clock;
}

void RetracePacer::Start() {
    start_ = clock_->Now();
    first_ = last_ = 0;
    rate_ = Pc().refresh;
}

void RetracePacer::FollowRate() {
    const RefreshRate now = Pc().refresh;
    if (now == rate_) return;
    // The anchor moves to last_'s due time at the old rate before rate_ changes, so retraces
    // already asked for keep their times. With first_ 0 and last_ 100, start_ advances by 100 old
    // periods.
    start_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(TimeOfRetraces(last_ - first_, rate_));
    first_ = last_;
    rate_ = now;
}

std::chrono::nanoseconds RetracePacer::Period() const { return TimeOfRetraces(1, rate_); }

RetracePacer::TimePoint RetracePacer::DueTime(uint64_t n) {
    FollowRate();
    // Asking again for an earlier retrace must not pull last_ back, as the next rate change is
    // anchored there.
    if (n > last_) last_ = n;
    return start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(TimeOfRetraces(n - first_, rate_));
}

double RetracePacer::WaitFor(uint64_t n) {
    const TimePoint due = DueTime(n);
    if (clock_->Now() >= due) return Arrived(n);
    clock_->SleepUntil(due);
    return 0;
}

double RetracePacer::Arrived(uint64_t n) {
    using Seconds = std::chrono::duration<double>;
    const TimePoint due = DueTime(n);
    const TimePoint now = clock_->Now();
    if (now <= due) return 0;
    const double late = Seconds(now - due).count() * rate_.Hz();
    if (late > kStallFrames) {
        start_ = now;
        first_ = n;
    }
    // After a restart this is still the lateness measured against the old schedule, so the caller
    // learns how long the stall was.
    return late;
}

RetracePacer::TimePoint RetracePacer::LatestFor(uint64_t n) {
    const TimePoint due = DueTime(n);
    return due + std::chrono::duration_cast<std::chrono::steady_clock::duration>(Period() / 2);
}

bool RetracePacer::FollowDisplay(uint64_t n, TimePoint when) {
    const TimePoint due = DueTime(n);
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(Period());
    if (when < due || when > due + period / 2) return false;
    // At 70.086 Hz a period is about 14.27 ms: a picture up to 7.13 ms late is accepted, but moves
    // the schedule by 0.056 ms at most.
    start_ = std::min(when, due + period / kFollowSteps);
    first_ = n;
    return true;
}

double RetracePacer::WaitInStep(uint64_t n, const ShownBefore& shown_before) {
    TimePoint shown;
    // A time that FollowDisplay refuses leaves the schedule as it was, so WaitFor goes on from the
    // same deadline.
    if (shown_before(LatestFor(n), &shown) && FollowDisplay(n, shown)) return 0;
    return WaitFor(n);
}

}  // namespace host
