/*
 * Stands in for the entry points in `host` that start a display, so main can run with nothing
 * opened. The Run functions count their calls and note their arguments in `started`, and take
 * their result from `outcomes`. Both objects are shared by the whole file, so StubDisplays must
 * come before each run of main and StartedDisplays after it.
 */
#include "tests/fuzz/stub_displays.h"

#include <string>

#include "platform/displays/displays.h"
#include "platform/live_run/break_signals.h"
#include "platform/os/pipe_signal.h"

namespace fuzz {
namespace {

DisplayOutcomes outcomes;
Started started;

}  // namespace

void StubDisplays(const DisplayOutcomes& told) {
    outcomes = told;
    started = Started();
}

// Refers to the live record, not a copy: the next StubDisplays call clears what the caller sees
// through it.
const Started& StartedDisplays() { return started; }

}  // namespace fuzz

namespace host {

bool RunInWindow(RefreshChoice refresh, uint8_t* exit_code, std::string* reason) {
    ++fuzz::started.window;
    fuzz::started.refresh = refresh;
    *exit_code = fuzz::outcomes.exit_code;
    *reason = "no window in a fuzz target";
    return fuzz::outcomes.window_works;
}

bool RunInTerminal(RefreshChoice refresh, uint8_t* exit_code, std::string* reason) {
    ++fuzz::started.terminal;
    fuzz::started.refresh = refresh;
    *exit_code = fuzz::outcomes.exit_code;
    *reason = "no terminal in a fuzz target";
    return fuzz::outcomes.terminal_works;
}

bool RunAsScreensaver(RefreshChoice refresh, unsigned long window_id, std::string* reason) {
    ++fuzz::started.screensaver;
    fuzz::started.refresh = refresh;
    fuzz::started.window_id = window_id;
    *reason = "no X display in a fuzz target";
    return fuzz::outcomes.screensaver_works;
}

// The fuzzer's own signals stay its own.
void InstallBreakSignals() {}
void TakeBrokenPipesAsErrors() {}

}  // namespace host
