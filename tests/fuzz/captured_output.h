// What a program's main prints, caught: standard output and standard error
// go to files in memory while the object lives, and Take() gives their text.
#ifndef ZYK_TESTS_FUZZ_CAPTURED_OUTPUT_H
#define ZYK_TESTS_FUZZ_CAPTURED_OUTPUT_H

#include <string>

namespace fuzz {

struct Output {
    std::string out, err;
};

class CapturedOutput {
public:
    CapturedOutput();
    ~CapturedOutput();  // the streams given back
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;
    // Everything printed so far.
    Output Take();

private:
    int saved_[2] = {-1, -1};   // the process's own standard output and error
    int memory_[2] = {-1, -1};  // where they go meanwhile
};

}  // namespace fuzz

#endif
