/*
 * Refuses to run, leaving a reason the caller can print.
 */
#include "platform/host/displays.h"

namespace host {

bool RunInTerminal(uint8_t*, std::string* reason) {
    *reason = "this build has no terminal display";
    return false;
}

}  // namespace host
