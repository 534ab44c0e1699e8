// One run of the program on the emulated PC, from power-on to its end, with
// the hooks a display, a capture or a test watches and drives it by. The
// hooks are the run's alone: however it ends (the program's exit, an early
// return, an exception) they come off the machine, so that none is left
// holding references into a stack frame that has gone.
#ifndef ZYK_PLATFORM_EMULATED_PROGRAM_RUN_H
#define ZYK_PLATFORM_EMULATED_PROGRAM_RUN_H

#include <stdint.h>

#include <functional>

#include "platform/emulated/emulated_pc.h"

namespace host {

// What Machine's hooks of the same names do; any may be empty.
struct RunHooks {
    std::function<void(Event)> on_event;
    std::function<void()> on_wait_for_key;
    std::function<void(uint16_t offset, uint8_t value)> on_store;
};

class ProgramRun {
public:
    // Powers the PC on at that time of day (midnight, as PowerOn), with the
    // hooks, if any, in place.
    explicit ProgramRun(ClockTime time_of_day = {0, 0, 0, 0}, RunHooks hooks = {});
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;
    ~ProgramRun();

    // The hooks from now on, in place of any given before: for hooks that
    // need what is set up after power-on.
    void Hook(RunHooks hooks);
    // Runs the program once; its exit code. The hooks come off when it
    // returns or an exception leaves it.
    uint8_t Run();
};

}  // namespace host

#endif
