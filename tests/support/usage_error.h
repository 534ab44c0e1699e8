// What every program of ours answers to a command line it does not take:
// exit code 2, nothing on standard output, and on standard error one line
// "NAME: what is wrong" and one pointing to --help, as coreutils do.
#ifndef ZYK_TESTS_SUPPORT_USAGE_ERROR_H
#define ZYK_TESTS_SUPPORT_USAGE_ERROR_H

#include <gtest/gtest.h>

#include <string>

#include "harness/child_process.h"

namespace test {

inline testing::AssertionResult IsUsageError(const Outcome& outcome, const std::string& name) {
    const std::string start = name + ": ", try_help = "Try '" + name + " --help'.\n";
    const size_t first_end = outcome.err.find('\n');
    if (outcome.code != 2) return testing::AssertionFailure() << "exit code " << outcome.code << ", not 2";
    if (!outcome.out.empty()) return testing::AssertionFailure() << "printed on standard output: " << outcome.out;
    if (outcome.err.rfind(start, 0) != 0 || first_end == std::string::npos || first_end <= start.size() ||
        outcome.err.substr(first_end + 1) != try_help)
        return testing::AssertionFailure()
               << "standard error is not \"" << start << "...\" then \"" << try_help << "\": " << outcome.err;
    return testing::AssertionSuccess();
}

}  // namespace test

#endif
