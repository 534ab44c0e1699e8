#include "platform/displays/terminal/terminal_output.h"

#include <errno.h>
#include <unistd.h>

#include "platform/os/write_all.h"

namespace host {

bool TerminalOutput::Write(const char* data, size_t size) {
    if (gone_) return false;
    if (Busy()) {
        kept_.append(data, size);
        return Drain();
    }
    const ssize_t n = write(fd_, data, size);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        SetGone();
        return false;
    }
    const size_t done = n > 0 ? size_t(n) : 0;
    bytes_ += done;
    if (done < size) {
        kept_.assign(data + done, size - done);
        from_ = 0;
    }
    return true;
}

bool TerminalOutput::Drain() {
    if (gone_) return false;
    while (Busy()) {
        const ssize_t n = write(fd_, kept_.data() + from_, kept_.size() - from_);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
        if (n <= 0) {
            SetGone();
            return false;
        }
        from_ += size_t(n);
        bytes_ += uint64_t(n);
    }
    Discard();
    return true;
}

void TerminalOutput::Discard() {
    kept_.clear();
    from_ = 0;
}

void TerminalOutput::SetGone() {
    gone_ = true;
    Discard();
}

void TerminalOutput::Finish(const std::string& last, int timeout_ms) {
    std::string rest;
    if (!gone_) rest = kept_.substr(from_);
    rest += last;
    Discard();
    size_t written = 0;
    WriteAll(fd_, rest.data(), rest.size(), timeout_ms, &written);
    bytes_ += written;
}

}  // namespace host
