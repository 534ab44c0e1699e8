// The command-line habits the build's small tools share: --help and
// --version answered on standard output, a usage error as exit code 2, and
// a failed write of what they print as exit code 1.
#ifndef ZYK_PLATFORM_COMMAND_LINE_COMMAND_LINE_H
#define ZYK_PLATFORM_COMMAND_LINE_COMMAND_LINE_H

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "zyk_version.h"

namespace tools {

// 0 once everything printed has reached standard output, else 1 with the reason.
inline int PrintedToStdout(const char* name) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", name, std::strerror(errno ? errno : EIO));
    return 1;
}

inline int UsageError(const char* name, const std::string& message, const char* usage) {
    std::fprintf(stderr, "%s: %s\n%s", name, message.c_str(), usage);
    return 2;
}

// The exit code when the one argument is --help or --version, else -1.
inline int AnswerHelpOrVersion(int argc, char** argv, const char* name, const char* usage) {
    if (argc != 2) return -1;
    const std::string argument = argv[1];
    if (argument == "--help") {
        std::fputs(usage, stdout);
        return PrintedToStdout(name);
    }
    if (argument == "--version") {
        std::printf("%s %s\n", name, ZYK_VERSION);
        return PrintedToStdout(name);
    }
    return -1;
}

}  // namespace tools

#endif
