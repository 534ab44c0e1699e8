// Pacing a live run to the VGA's refresh on the host's steady clock.
#ifndef ZYK_PLATFORM_HOST_RETRACE_PACER_H
#define ZYK_PLATFORM_HOST_RETRACE_PACER_H

#include <stdint.h>

#include <chrono>

namespace host {

// Retrace n is due at start + n / 70.086 s. The schedule is kept from the
// start, so rounding never accumulates into drift; after a stall of more
// than a few frames it restarts from now rather than racing to catch up.
class RetracePacer {
public:
    void Start();
    // Sleeps until retrace `n` is due and returns 0; past due, Arrived(n).
    double WaitFor(uint64_t n);
    // When retrace `n` is due, for a display that waits in its own way
    // (poll(), the browser) and then calls Arrived.
    std::chrono::steady_clock::time_point DueTime(uint64_t n) const;
    // Retrace `n` is due or past: how late it is, in frames. After a stall
    // the schedule starts again from now.
    double Arrived(uint64_t n);

private:
    std::chrono::steady_clock::time_point start_;
    uint64_t first_ = 0;
};

}  // namespace host

#endif
