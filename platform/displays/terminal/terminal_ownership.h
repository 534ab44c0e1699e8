// The terminal while a run has it, and as it was again on every way out:
// raw mode, the alternate screen without a cursor, and the signals that
// resize, stop, resume or end the process meanwhile. One owner at a time.
#ifndef ZYK_PLATFORM_DISPLAYS_TERMINAL_TERMINAL_OWNERSHIP_H
#define ZYK_PLATFORM_DISPLAYS_TERMINAL_TERMINAL_OWNERSHIP_H

#include <signal.h>
#include <termios.h>

#include <string>

#include "platform/displays/terminal/terminal_capabilities.h"
#include "platform/displays/terminal/terminal_output.h"

namespace host {

class TerminalOwnership {
public:
    // Takes the terminal whose keyboard is `input`, its settings now
    // `settings`, its screen reached through `output`, that can do
    // `capabilities`; enters raw mode and the alternate screen.
    TerminalOwnership(int input, const struct termios& settings, TerminalOutput* output,
                      const TerminalCapabilities& capabilities = {});
    // Gives it back, unless GiveBack has.
    ~TerminalOwnership();
    TerminalOwnership(const TerminalOwnership&) = delete;
    TerminalOwnership& operator=(const TerminalOwnership&) = delete;

    // Raw mode and the alternate screen without a cursor, again (after a stop).
    void Enter();

    // The end of the last picture's sequence under way, the normal screen
    // with its cursor, `exit_lines` (lines ending in "\r\n") on it, the
    // settings as they were, and the signals as they were.
    void GiveBack(const std::string& exit_lines = "");

    // The mask to sleep with in ppoll(): the signals the run acts on arrive
    // only there, never between a look at their flags and the sleep.
    const sigset_t* sleep_mask() const { return &sleep_mask_; }
    // The signals held back so far, now, without sleeping.
    void LetSignalsIn();

    // Whether the terminal may have a new size, since last asked.
    bool TakeResized();
    // Whether the run was stopped and goes on, since last asked (the screen
    // is to be drawn anew); Continued only looks.
    bool TakeContinued();
    bool Continued() const;

private:
    const int input_;
    const struct termios settings_;
    struct termios raw_;
    TerminalOutput* const output_;
    std::string enter_, leave_;
    sigset_t sleep_mask_;
    bool given_back_ = false;
};

}  // namespace host

#endif
