// Pacing a live run to the emulated VGA's refresh on the host's steady clock.
#ifndef ZYK_PLATFORM_LIVE_RUN_RETRACE_PACER_H
#define ZYK_PLATFORM_LIVE_RUN_RETRACE_PACER_H

#include <stdint.h>

#include <chrono>
#include <functional>

#include "platform/emulated/refresh_rate.h"

namespace host {

// The time the pacer keeps and sleeps on; tests give it one of their own.
class PacerClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~PacerClock() = default;
    virtual TimePoint Now() = 0;
    virtual void SleepUntil(TimePoint when) = 0;
};

// The host's steady clock.
PacerClock& SteadyPacerClock();

// Retrace n is due one refresh period (the emulated PC's, Pc().refresh)
// after retrace n - 1. The schedule is kept from the start, so rounding never
// accumulates into drift; a new refresh rate takes effect from the retrace
// after the last one asked for; after a stall of more than a few frames the
// schedule restarts from now rather than racing to catch up.
class RetracePacer {
public:
    using TimePoint = PacerClock::TimePoint;

    explicit RetracePacer(PacerClock& clock = SteadyPacerClock()) : clock_(&clock) {}

    void Start();
    // Sleeps until retrace `n` is due and returns 0; past due, Arrived(n).
    double WaitFor(uint64_t n);
    // When retrace `n` is due, for a display that waits in its own way
    // (poll(), the browser) and then calls Arrived.
    TimePoint DueTime(uint64_t n);
    // Retrace `n` is due or past: how late it is, in frames. After a stall
    // the schedule starts again from now.
    double Arrived(uint64_t n);

    // For a display that shows each picture at its own refresh: the latest
    // time to wait for the display before retrace `n` goes on by the clock.
    TimePoint LatestFor(uint64_t n);
    // The display refreshed at `when` while retrace `n` was awaited. When
    // that is at n's due time or up to half a period after it, the answer
    // is true and the schedule moves later with the display from n on, by
    // a 256th of a period at most: enough that a display a little slower
    // than it says never drifts apart from the run, too little for presents
    // that return irregularly late to slow it much. Otherwise the clock
    // keeps the time and the answer is false: a display that is early
    // (presents that return before the refresh, a display faster than it
    // says) never hurries the run past its pace.
    bool FollowDisplay(uint64_t n, TimePoint when);
    // Waits for retrace `n` in step with such a display: `shown_before`
    // waits for it to have shown the picture before n, no later than the
    // deadline it is given, and says when (false: not by then). The
    // display's time is taken where FollowDisplay takes it, the clock's
    // otherwise. Returns how late n is, in frames, as WaitFor does.
    using ShownBefore = std::function<bool(TimePoint deadline, TimePoint* shown)>;
    double WaitInStep(uint64_t n, const ShownBefore& shown_before);

private:
    // Takes up a new Pc().refresh from the last retrace asked for on.
    void FollowRate();
    std::chrono::nanoseconds Period() const;

    PacerClock* clock_;
    RefreshRate rate_ = kVgaRefresh;
    TimePoint start_;
    uint64_t first_ = 0;  // the retrace due at start_
    uint64_t last_ = 0;   // the last retrace asked for
};

}  // namespace host

#endif
