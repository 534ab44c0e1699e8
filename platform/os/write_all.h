// Writing a whole buffer to a descriptor, the one loop every display and tool
// of zyk's uses for it.
#ifndef ZYK_PLATFORM_OS_WRITE_ALL_H
#define ZYK_PLATFORM_OS_WRITE_ALL_H

#include <stddef.h>

namespace host {

// Writes all `size` bytes of `data` to `fd`, going on after short writes and
// interruptions. On a descriptor that does not wait (O_NONBLOCK) it waits for
// room in poll(), for at most `timeout_ms` milliseconds in all (-1: as long as
// it takes). False on an error (errno tells which) or when the time ran out
// (errno EAGAIN). `written`, when given, gets how many bytes went out.
// Only async-signal-safe calls, so a signal handler may use it too.
bool WriteAll(int fd, const void* data, size_t size, int timeout_ms = -1, size_t* written = nullptr);

}  // namespace host

#endif
