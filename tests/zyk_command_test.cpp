// zyk's command line: --terminal, --refresh, the screensaver's --root and
// --window-id, --help and --version are all it takes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "harness/child_process.h"
#include "tests/support/usage_error.h"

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

// Help that cannot be written is an error, reported, never a quiet success
// or a silent death by SIGPIPE.
TEST(ZykCommand, HelpThatCannotBeWrittenIsExitOne) {
    struct Case {
        const char* name;
        bool full;  // else a pipe nobody reads
    };
    for (const Case& c : {Case{"a full device", true}, Case{"a closed pipe", false}}) {
        SCOPED_TRACE(c.name);
        int out = -1;
        if (c.full) {
            out = open("/dev/full", O_WRONLY | O_CLOEXEC);
        } else {
            int ends[2];
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
            close(ends[0]);
            out = ends[1];
        }
        ASSERT_GE(out, 0);
        test::CollectedOutput err;
        test::ChildProcess zyk;
        test::Launch launch;
        launch.argv = {ZYK_BINARY, "--help"};
        launch.output = out;
        launch.error = err.fd();
        std::string error;
        ASSERT_TRUE(zyk.Start(launch, &error)) << error;
        close(out);
        ASSERT_TRUE(zyk.Wait(60)) << "zyk --help did not end within 60 s";
        EXPECT_EQ(zyk.ExitCode(), 1) << zyk.HowItEnded();
        EXPECT_EQ(err.Contents().rfind("zyk: ", 0), 0u) << err.Contents();
    }
}

TEST(ZykCommand, AnyOtherArgumentIsAUsageError) {
    for (const char* arguments : {"--bogus",
                                  "-x",
                                  "now",
                                  "--terminal --fast",
                                  "--help=1",
                                  "--window-id",
                                  "--window-id 12z",
                                  "--window-id 0x",
                                  "--window-id 0",
                                  "--window-id -5",
                                  "--window-id 0x100000000",
                                  "--window-id 077x",
                                  "--root --terminal",
                                  "--root --window-id 5",
                                  "--window-id=5",
                                  "--terminal --terminal",
                                  "--root --root",
                                  "--refresh vga --refresh 70",
                                  "--window-id 5 --window-id 6",
                                  "-- --terminal",
                                  "--terminal -- now"}) {
        SCOPED_TRACE(arguments);
        const Outcome outcome = RunZyk(arguments);
        EXPECT_TRUE(test::IsUsageError(outcome, "zyk"));
    }
}

// The one line says what was not taken, as every program of ours words it.
TEST(ZykCommand, UsageErrorsNameWhatWasNotTaken) {
    struct Case {
        const char* arguments;
        const char* line;
    };
    for (const Case& c :
         {Case{"--bogus", "zyk: unknown option '--bogus'\n"}, Case{"now", "zyk: unknown argument 'now'\n"},
          Case{"-- --terminal", "zyk: unknown argument '--terminal'\n"},
          Case{"--root --root", "zyk: --root given twice\n"},
          // What it quotes stays on the line, whatever bytes it holds.
          Case{"\"$(printf -- '--a\\nb')\"", "zyk: unknown option '--a\\nb'\n"},
          Case{"\"$(printf 'now\\t\\r\\033[2J')\"", "zyk: unknown argument 'now\\t\\x0d\\x1b[2J'\n"}}) {
        SCOPED_TRACE(c.arguments);
        const Outcome outcome = RunZyk(c.arguments);
        EXPECT_EQ(outcome.err, std::string(c.line) + "Try 'zyk --help'.\n");
    }
}

TEST(ZykCommand, RefreshTakesVgaDisplayOrHertzFrom50To250) {
    for (const char* arguments :
         {"--refresh", "--refresh 49.9", "--refresh 250.5", "--refresh 0", "--refresh -60", "--refresh +60",
          "--refresh 6e1", "--refresh 60hz", "--refresh VGA", "--refresh screen", "--refresh ''", "--refresh=60",
          "--refresh 60 --refresh 60", "--refresh vga --terminal --refresh display"}) {
        SCOPED_TRACE(arguments);
        const Outcome outcome = RunZyk(arguments);
        EXPECT_TRUE(test::IsUsageError(outcome, "zyk"));
    }
    // Good values pass the command line, and the run then finds nowhere to show it.
    for (const char* arguments : {"--refresh vga", "--refresh display", "--refresh 50", "--refresh 250",
                                  "--refresh 59.94", "--terminal --refresh 144", "--terminal --"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(RunZyk(arguments).code, 1);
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
