/*
 * Reads the closing lines back from the emulated console and delivers text to /dev/tty, with
 * stderr as the fallback for SayOnTerminalOrStderr. Lines carry "\r\n" up to the point of writing,
 * where the carriage returns are dropped if the receiver does not need them.
 */
#include "platform/live_run/console_transcript.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/os/write_all.h"
#include "platform/emulated/emulated_pc.h"

namespace host {
namespace {

// A terminal that does not take the line in this time is given up on.
constexpr int kExitLineMilliseconds = 250;

}  // namespace

std::string ConsoleTranscriptForTerminal() {
    const Machine& pc = Pc();
    if (!IsTextMode(pc.mode)) return pc.graphics_echo.empty() ? "" : pc.graphics_echo + "\r\n";
    std::string lines;
    // The cursor's own row is left out: with the cursor on row 3, rows 0 to 2 are taken.
    for (int row = 0; row < pc.cursor_row && row < kTextRows; ++row) {
        std::string line;
        for (int column = 0; column < kTextColumns; ++column) line += char(TextCharacterAt(row, column));
        // In a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the row becomes
        // an empty line.
        line.erase(line.find_last_not_of(' ') + 1);
        lines += line + "\r\n";
    }
    return lines;
}

void ShowTranscriptOnTerminal() { ShowOnTerminal(ConsoleTranscriptForTerminal()); }

void ShowOnTerminal(const std::string& text) { ShownOnTerminal(text); }

bool ShownOnTerminal(const std::string& text) {
    // O_NONBLOCK makes a write to a stopped terminal fail with EAGAIN instead of blocking past the
    // time limit.
    const int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (tty < 0) return false;
    if (!text.empty()) WriteToTerminal(tty, text);
    close(tty);
    return true;
}

void SayOnTerminalOrStderr(const std::string& text) {
    if (ShownOnTerminal(text)) return;
    std::string lines = text;
    for (size_t at; (at = lines.find("\r\n")) != std::string::npos;) lines.erase(at, 1);
    WriteAll(STDERR_FILENO, lines.data(), lines.size(), kExitLineMilliseconds);
}

void WriteToTerminal(int fd, const std::string& text) {
    // A terminal in its normal mode turns each "\n" into "\r\n" itself;
    // ours would show as "\r\r\n" there.
    struct termios settings;
    std::string lines = text;
    // ONLCR has no effect unless OPOST is on, so both are tested. Where tcgetattr fails, the text
    // goes out unchanged.
    if (tcgetattr(fd, &settings) == 0 && (settings.c_oflag & OPOST) && (settings.c_oflag & ONLCR))
        for (size_t at; (at = lines.find("\r\n")) != std::string::npos;) lines.erase(at, 1);
    WriteAll(fd, lines.data(), lines.size(), kExitLineMilliseconds);
}

}  // namespace host
