// zyk's command line: --terminal and --help are all it takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/child_process.h"

namespace {

using test::Outcome;

// No desktop to open a window on, whatever the machine running the tests has.
Outcome RunZyk(const std::string& arguments) {
    return test::RunShell("DISPLAY= WAYLAND_DISPLAY= " + std::string(ZYK_BINARY) + " " + arguments);
}

TEST(ZykCommand, HelpGoesToStandardOutput) {
    const Outcome outcome = RunZyk("--help");
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.out.rfind("usage: zyk", 0), 0u) << outcome.out;
    EXPECT_EQ(outcome.err, "");
}

TEST(ZykCommand, AnyOtherArgumentIsAUsageError) {
    for (const char* arguments : {"--bogus", "-x", "now", "--terminal --fast", "--help=1"}) {
        SCOPED_TRACE(arguments);
        const Outcome outcome = RunZyk(arguments);
        EXPECT_EQ(outcome.code, 2);
        EXPECT_NE(outcome.err.find("usage: zyk"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
}

TEST(ZykCommand, NowhereToShowItIsOneLineAndCodeOne) {
    // No desktop and no terminal: standard input and output are files.
    const Outcome outcome = RunZyk("");
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.err.rfind("zyk: ", 0), 0u) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_EQ(outcome.out, "");
}

}  // namespace
