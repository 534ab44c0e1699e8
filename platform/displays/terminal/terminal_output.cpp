#include "platform/displays/terminal/terminal_output.h"

#include <errno.h>
#include <termios.h>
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
    Sent(data, done);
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
        Sent(kept_.data() + from_, size_t(n));
        from_ += size_t(n);
    }
    Discard();
    return true;
}

void TerminalOutput::Discard() {
    kept_ = gone_ ? std::string() : kept_.substr(from_, RestOfSequence());
    from_ = 0;
}

void TerminalOutput::SetGone() {
    gone_ = true;
    Discard();
}

void TerminalOutput::Finish(const std::string& last, int timeout_ms) {
    Discard();
    std::string rest;
    rest.swap(kept_);
    WriteLast(fd_, rest.data(), rest.size(), last.data(), last.size(), timeout_ms, &bytes_);
}

void TerminalOutput::Sent(const char* data, size_t size) {
    sent_.Feed(data, size);
    bytes_ += size;
}

size_t TerminalOutput::RestOfSequence() const {
    Parse parse = sent_;
    size_t at = from_;
    while (!parse.InText() && at < kept_.size()) parse.Feed(&kept_[at++], 1);
    return at - from_;
}

// Only what a picture holds: CSI sequences, two-byte escapes, UTF-8.
void TerminalOutput::Parse::Feed(const char* data, size_t size) {
    for (size_t k = 0; k < size; ++k) {
        const uint8_t byte = uint8_t(data[k]);
        switch (state_) {
        case kText:
            if (byte == 0x1B) {
                state_ = kEscape;
            } else if (byte >= 0xC0) {
                continuations_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
                state_ = kCharacter;
            }
            break;
        case kEscape:
            state_ = byte == '[' ? kControlSequence : byte >= 0x20 && byte <= 0x2F ? kEscapeIntermediate : kText;
            break;
        case kEscapeIntermediate:
            if (byte >= 0x30) state_ = kText;
            break;
        case kControlSequence:
            if (byte >= 0x40 && byte <= 0x7E) state_ = kText;
            break;
        case kCharacter:
            if (--continuations_ == 0) state_ = kText;
            break;
        }
    }
}

void WriteLast(int fd, const char* first, size_t first_size, const char* last, size_t last_size, int timeout_ms,
               uint64_t* bytes) {
    size_t written = 0;
    bool done = WriteAll(fd, first, first_size, timeout_ms, &written);
    if (bytes) *bytes += written;
    if (done) {
        done = WriteAll(fd, last, last_size, timeout_ms, &written);
        if (bytes) *bytes += written;
    }
    if (done || errno != EAGAIN) return;
    static const char kCancel = 0x18;
    tcflush(fd, TCOFLUSH);
    if (!WriteAll(fd, &kCancel, 1, timeout_ms, &written)) return;
    WriteAll(fd, last, last_size, timeout_ms, &written);
    if (bytes) *bytes += 1 + written;
}

}  // namespace host
