// Running one of the project's programs as a user would, for a test: its
// exit code and what it wrote on standard output and standard error.
#ifndef ZYK_TESTS_COMMAND_RUNS_H
#define ZYK_TESTS_COMMAND_RUNS_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace test {

struct Outcome {
    int code;
    std::string out, err;
};

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string TempDir() {
    char path[] = "/tmp/zyk-test-XXXXXX";
    return mkdtemp(path);
}

// Runs `command` through the shell with no standard input.
inline Outcome RunCommand(const std::string& command) {
    const std::string dir = TempDir();
    const std::string full = command + " </dev/null >" + dir + "/out 2>" + dir + "/err";
    const int status = std::system(full.c_str());
    Outcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(dir + "/out"), Slurp(dir + "/err")};
    std::remove((dir + "/out").c_str());
    std::remove((dir + "/err").c_str());
    rmdir(dir.c_str());
    return outcome;
}

}  // namespace test

#endif
