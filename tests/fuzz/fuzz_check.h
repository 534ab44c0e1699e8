// What a fuzz target holds its code to: a property that does not hold is a
// crash, which libFuzzer keeps as a failing input and a replay reports.
#ifndef ZYK_TESTS_FUZZ_FUZZ_CHECK_H
#define ZYK_TESTS_FUZZ_FUZZ_CHECK_H

#include <stddef.h>
#include <stdint.h>

namespace fuzz {

// Says which property failed, and on which input where a replay knows it, then aborts.
[[noreturn]] void Fail(const char* file, int line, const char* property);

}  // namespace fuzz

#define FUZZ_CHECK(property)                                          \
    do {                                                              \
        if (!(property)) ::fuzz::Fail(__FILE__, __LINE__, #property); \
    } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

#endif
