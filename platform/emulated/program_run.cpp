/*
 * Puts a run's hooks on the one shared machine and clears them when Run is left and again on
 * destruction, where clearing empty hooks changes nothing.
 */
#include "platform/emulated/program_run.h"

#include <utility>

namespace host {
namespace {

void Unhook() {
    Machine& pc = Pc();
    pc.on_event = nullptr;
    pc.on_wait_for_key = nullptr;
    pc.on_store = nullptr;
}

}  // namespace

ProgramRun::ProgramRun(ClockTime time_of_day, RunHooks hooks) {
    PowerOn(time_of_day);
    Hook(std::move(hooks));
}

ProgramRun::~ProgramRun() { Unhook(); }

void ProgramRun::Hook(RunHooks hooks) {
    Machine& pc = Pc();
    pc.on_event = std::move(hooks.on_event);
    pc.on_wait_for_key = std::move(hooks.on_wait_for_key);
    pc.on_store = std::move(hooks.on_store);
}

uint8_t ProgramRun::Run() {
    // A destructor clears the hooks, so an exception leaving RunProgram clears them too.
    struct Unhooked {
        ~Unhooked() { Unhook(); }
    } unhooked;
    return RunProgram();
}

}  // namespace host
