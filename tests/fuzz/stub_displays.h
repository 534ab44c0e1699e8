// The displays a program's main starts, stubbed for its command line's fuzz
// target: each notes what it was asked for and works or fails as told, and
// nothing is shown, no signal handler installed.
#ifndef ZYK_TESTS_FUZZ_STUB_DISPLAYS_H
#define ZYK_TESTS_FUZZ_STUB_DISPLAYS_H

#include <stdint.h>

#include "platform/live_run/refresh_choice.h"

namespace fuzz {

struct DisplayOutcomes {
    bool window_works = false, terminal_works = false, screensaver_works = false;
    uint8_t exit_code = 0;  // a window's or terminal's run that works
};

struct Started {
    int window = 0, terminal = 0, screensaver = 0;  // how often each was started
    host::RefreshChoice refresh;                    // the last one's
    unsigned long window_id = 0;                    // the screensaver's
};

// Forgets what was started; the displays from now on do as `outcomes` says.
void StubDisplays(const DisplayOutcomes& outcomes);
const Started& StartedDisplays();

}  // namespace fuzz

#endif
