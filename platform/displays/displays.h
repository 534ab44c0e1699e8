// The ways zyk shows the emulated PC to a person.
#ifndef ZYK_PLATFORM_DISPLAYS_DISPLAYS_H
#define ZYK_PLATFORM_DISPLAYS_DISPLAYS_H

#include <stdint.h>

#include <string>

namespace host {

// Each runs the intro once, start to end, and gives its exit code. When the
// display cannot be opened they return false with a one-line reason, having
// changed nothing.
bool RunInWindow(uint8_t* exit_code, std::string* reason);
bool RunInTerminal(uint8_t* exit_code, std::string* reason);

}  // namespace host

#endif
