// Under libFuzzer, which names a failing input itself.
#include "tests/fuzz/replayed_input.h"

namespace fuzz {

const char* ReplayedInput() { return nullptr; }

}  // namespace fuzz
