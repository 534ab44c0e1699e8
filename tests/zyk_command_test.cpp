// zyk's command line: --terminal and --help are all it takes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct Outcome {
    int code;
    std::string out, err;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Outcome RunZyk(const std::string& arguments) {
    char dir[] = "/tmp/zyk-command-XXXXXX";
    const std::string folder = mkdtemp(dir);
    const std::string command = "DISPLAY= WAYLAND_DISPLAY= " + std::string(ZYK_BINARY) + " " + arguments +
                                " </dev/null >" + folder + "/out 2>" + folder + "/err";
    const int status = std::system(command.c_str());
    Outcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(folder + "/out"), Slurp(folder + "/err")};
    std::remove((folder + "/out").c_str());
    std::remove((folder + "/err").c_str());
    std::remove(folder.c_str());
    return outcome;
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
