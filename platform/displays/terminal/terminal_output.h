// The bytes of the terminal's pictures on their way out: written without
// waiting, what the terminal does not take at once kept and sent when it has
// room, so that a slow terminal costs pictures and never the intro's pace.
#ifndef ZYK_PLATFORM_DISPLAYS_TERMINAL_TERMINAL_OUTPUT_H
#define ZYK_PLATFORM_DISPLAYS_TERMINAL_TERMINAL_OUTPUT_H

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace host {

class TerminalOutput {
public:
    // `fd` is the terminal, opened so that writes never wait.
    explicit TerminalOutput(int fd) : fd_(fd) {}

    int fd() const { return fd_; }

    // One write for all of `data`; the rest, when the terminal takes only a
    // part, is kept and goes out behind what is kept already. False once the
    // terminal has failed or hung up (nothing more goes out).
    bool Write(const char* data, size_t size);
    bool Write(const std::string& data) { return Write(data.data(), data.size()); }

    // More of what is kept, as much as the terminal takes now. False once it
    // has failed.
    bool Drain();

    // Bytes are kept: a new picture would only pile up behind them.
    bool Busy() const { return from_ < kept_.size(); }

    // Forgets what is kept, for a screen that is drawn anew.
    void Discard();

    // The terminal failed or hung up: nothing is written any more.
    bool gone() const { return gone_; }
    void SetGone();

    // Everything kept, then `last`, waiting for the terminal at most
    // `timeout_ms` milliseconds in all. What is kept is the rest of a picture,
    // and a sequence cut short would garble what follows.
    void Finish(const std::string& last, int timeout_ms);

    // Bytes the terminal has taken.
    uint64_t bytes() const { return bytes_; }

private:
    const int fd_;
    std::string kept_;
    size_t from_ = 0;
    bool gone_ = false;
    uint64_t bytes_ = 0;
};

}  // namespace host

#endif
