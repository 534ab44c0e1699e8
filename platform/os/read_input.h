// Reading a whole input file for a tool: a file, or a pipe read to its end.
#ifndef ZYK_PLATFORM_OS_READ_INPUT_H
#define ZYK_PLATFORM_OS_READ_INPUT_H

#include <stddef.h>

#include <string>

namespace host {

// What a tool's input must be, for its messages and its bound.
struct InputKind {
    const char* noun;       // "a zip": a folder "is a folder, not a zip"
    size_t most;            // bytes; more is refused, so that /dev/zero or a
                            // mistaken disk image is not read until memory runs out
    const char* too_large;  // "larger than ...", after the path
};

// The whole of `path` into `bytes`, or false with `error` saying why: it
// cannot be read, it is a folder, or it holds more than `kind.most` bytes.
bool ReadInput(const std::string& path, const InputKind& kind, std::string* bytes, std::string* error);

}  // namespace host

#endif
