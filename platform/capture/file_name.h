// What an output's name says about what to write into it.
#ifndef ZYK_PLATFORM_CAPTURE_FILE_NAME_H
#define ZYK_PLATFORM_CAPTURE_FILE_NAME_H

#include <string>

namespace host {

// True when `name` ends in `tail` (an extension such as ".gif").
inline bool EndsWith(const std::string& name, const std::string& tail) {
    return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace host

#endif
