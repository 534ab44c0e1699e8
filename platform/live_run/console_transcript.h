// What the program left on its console ("made by ZYK", or the break's
// "^C"), for the terminal that started zyk.
#ifndef ZYK_PLATFORM_LIVE_RUN_CONSOLE_TRANSCRIPT_H
#define ZYK_PLATFORM_LIVE_RUN_CONSOLE_TRANSCRIPT_H

#include <string>

namespace host {

// As lines ending in "\r\n", as a terminal in raw mode needs them: in text
// mode the rows above the cursor, right-trimmed; in graphics mode the
// characters the BIOS drew since the mode was set (the break echo).
std::string ConsoleTranscriptForTerminal();

// Writes the transcript to the controlling terminal, never to standard
// output, as DOS shows the exit line on the screen whatever the
// redirection. Quietly does nothing without a terminal.
void ShowTranscriptOnTerminal();

// Writes text (lines ending in "\r\n") to the controlling terminal the
// same way, as zyk's other messages to the person at it are shown.
void ShowOnTerminal(const std::string& text);
// The same; false, with nothing written, where there is no terminal.
bool ShownOnTerminal(const std::string& text);

// A message that must not be lost, such as a failure: on the controlling
// terminal, or on standard error (a log, say) where there is none.
void SayOnTerminalOrStderr(const std::string& text);

// Writes text to a terminal's descriptor, giving up on a terminal that has
// not taken it within a quarter of a second; a terminal that adds its own
// carriage returns gets the lines without ours.
void WriteToTerminal(int fd, const std::string& text);

}  // namespace host

#endif
