/*
 * Writes first and polls only when the descriptor reports no room, so a ready descriptor costs no
 * wait. Both calls share one deadline on the monotonic clock, which setting the time of day does
 * not move.
 */
#include "platform/os/write_all.h"

#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace host {
namespace {

long long NowMilliseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

bool WriteAll(int fd, const void* data, size_t size, int timeout_ms, size_t* written) {
    const char* bytes = static_cast<const char*>(data);
    // Fixed once, so waits add up: with 100 ms, a first wait of 60 leaves 40 for the next.
    const long long deadline = timeout_ms < 0 ? -1 : NowMilliseconds() + timeout_ms;
    size_t done = 0;
    bool ok = true;
    while (done < size) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            int wait = -1;
            if (deadline >= 0) {
                const long long left = deadline - NowMilliseconds();
                if (left <= 0) {
                    errno = EAGAIN;
                    ok = false;
                    break;
                }
                wait = int(left);
            }
            pollfd room = {fd, POLLOUT, 0};
            // A timeout or an error on the descriptor also goes back to write(), which either
            // reports the error or leads to the deadline check.
            if (poll(&room, 1, wait) < 0 && errno != EINTR) {
                ok = false;
                break;
            }
            continue;
        }
        if (n == 0) errno = EIO;  // nothing taken and no error: the descriptor will take no more
        ok = false;
        break;
    }
    if (written) *written = done;
    return ok;
}

}  // namespace host
