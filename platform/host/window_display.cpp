/*
 * Turns the run down, with a reason the caller can show.
 */
#include "platform/host/displays.h"

namespace host {

bool RunInWindow(uint8_t*, std::string* reason) {
    *reason = "this build has no window";
    return false;
}

}  // namespace host
