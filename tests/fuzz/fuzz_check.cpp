/*
 * Reports a failed property on standard error, naming the input only if ReplayedInput() is not
 * null, then aborts.
 */
#include "tests/fuzz/fuzz_check.h"

#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/replayed_input.h"

namespace fuzz {

void Fail(const char* file, int line, const char* property) {
    const char* input = ReplayedInput();
    std::fprintf(stderr, "%s:%d: does not hold: %s%s%s\n", file, line, property, input ? "\n  on input " : "",
                 input ? input : "");
    std::abort();
}

}  // namespace fuzz
