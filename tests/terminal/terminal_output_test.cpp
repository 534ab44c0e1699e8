// What the terminal's output keeps of a picture that did not fit: never
// the start of a sequence without its end.
#include "platform/displays/terminal/terminal_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

constexpr int kPipeSize = 4096;

// All that can be read from `fd` now.
std::string ReadWhatIsThere(int fd) {
    std::string text;
    char buffer[kPipeSize];
    for (int reads = 0; reads < 64; ++reads) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, size_t(n));
    }
    return text;
}

// A picture that fills the pipe up to `cut` bytes into `tail`, then is
// discarded, as for a screen drawn anew: what goes out after it is the end
// of the sequence or character the cut fell into, and nothing more.
TEST(TerminalOutput, DiscardKeepsOnlyTheEndOfASequenceCutShort) {
    struct Case {
        const char* name;
        std::string tail;
        size_t cut;
        std::string rest;
    };
    const Case kCases[] = {
        {"inside a colour", "\x1b[38;5;90m\xe2\xa3\xbfzz", 6, ";90m"},
        {"after the escape", "\x1b[38;5;90m\xe2\xa3\xbfzz", 1, "[38;5;90m"},
        {"inside a braille character", "\x1b[0m\xe2\xa3\xbfzz", 5, "\xa3\xbf"},
        {"between two", "\x1b[0m\xe2\xa3\xbfzz", 4, ""},
        {"inside a two-byte escape", "\x1b(B\x1b[Hzz", 2, "B"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_NONBLOCK), 0);
        ASSERT_EQ(fcntl(ends[1], F_SETPIPE_SZ, kPipeSize), kPipeSize);
        host::TerminalOutput output(ends[1]);
        const std::string picture = std::string(kPipeSize - c.cut, 'a') + c.tail + std::string(kPipeSize, 'b');
        ASSERT_TRUE(output.Write(picture));
        ASSERT_TRUE(output.Busy());
        output.Discard();
        EXPECT_EQ(output.Busy(), !c.rest.empty());
        EXPECT_EQ(ReadWhatIsThere(ends[0]), picture.substr(0, kPipeSize));
        EXPECT_TRUE(output.Drain());
        EXPECT_EQ(ReadWhatIsThere(ends[0]), c.rest);
        EXPECT_FALSE(output.Busy());
        close(ends[0]);
        close(ends[1]);
    }
}

}  // namespace
