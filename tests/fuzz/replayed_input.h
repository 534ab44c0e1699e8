// The file a replay is running, for the message of a failed property; null
// under libFuzzer, which names the input itself.
#ifndef ZYK_TESTS_FUZZ_REPLAYED_INPUT_H
#define ZYK_TESTS_FUZZ_REPLAYED_INPUT_H

namespace fuzz {

const char* ReplayedInput();

}  // namespace fuzz

#endif
