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

    // Forgets what is kept, for a screen that is drawn anew, all but the end
    // of a sequence or character that the terminal has the start of: cut
    // short, it would garble what comes next.
    void Discard();

    // The terminal failed or hung up: nothing is written any more.
    bool gone() const { return gone_; }
    void SetGone();

    // The end of the output: what Discard leaves of what is kept (the rest
    // of the picture goes with the screen it was for), then `last`, waiting
    // for the terminal at most `timeout_ms` milliseconds; see WriteLast.
    void Finish(const std::string& last, int timeout_ms);

    // Bytes the terminal has taken.
    uint64_t bytes() const { return bytes_; }

private:
    // Where the bytes that went out leave the terminal's parser: in plain
    // text, or inside an escape sequence or a UTF-8 character.
    class Parse {
    public:
        void Feed(const char* data, size_t size);
        bool InText() const { return state_ == kText; }

    private:
        enum State : uint8_t { kText, kEscape, kEscapeIntermediate, kControlSequence, kCharacter };
        State state_ = kText;
        uint8_t continuations_ = 0;  // bytes still to come of a UTF-8 character
    };

    void Sent(const char* data, size_t size);
    // How many of the kept bytes end the sequence or character under way.
    size_t RestOfSequence() const;

    const int fd_;
    std::string kept_;
    size_t from_ = 0;
    bool gone_ = false;
    uint64_t bytes_ = 0;
    Parse sent_;
};

// Writes `first` and then `last` to the terminal `fd`, waiting at most
// `timeout_ms` milliseconds for each. A terminal that has not taken them
// by then is read too slowly, or not at all: what it has not read yet is
// dropped (the rest of the pictures, possibly cut inside a sequence), and
// it gets `last` again after a CAN, which ends any sequence unfinished, so
// that `last` (leaving the alternate screen, the exit line) is what it reads
// next. Only async-signal-safe calls. The bytes written, when given, are
// added to `bytes`.
void WriteLast(int fd, const char* first, size_t first_size, const char* last, size_t last_size, int timeout_ms,
               uint64_t* bytes = nullptr);

}  // namespace host

#endif
