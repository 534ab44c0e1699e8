// The command-line habits every program of ours shares, as coreutils have
// them: --help and --version answered on standard output, options read from
// a table (each once, `--` ending them), a usage error as one line and a
// pointer to --help with exit code 2, and a failed write of what they print
// as exit code 1.
#ifndef ZYK_PLATFORM_COMMAND_LINE_COMMAND_LINE_H
#define ZYK_PLATFORM_COMMAND_LINE_COMMAND_LINE_H

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/command_line/strict_numbers.h"
#include "zyk_version.h"

namespace command_line {

// 0 once everything printed has reached standard output, else 1 with the reason.
inline int PrintedToStdout(const char* name) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", name, std::strerror(errno ? errno : EIO));
    return 1;
}

// What is wrong, on one line, and where the whole usage is.
inline int UsageError(const char* name, const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", name, message.c_str(), name);
    return 2;
}

// Something the user gave, in a message: in single quotes, a control
// character written as \n, \t or \xHH, so that the message stays one line
// whatever it holds.
inline std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == '\n') {
            quoted += "\\n";
        } else if (byte == '\t') {
            quoted += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// What a program says of an option, or of an argument that is none (after
// `--`, say), it does not take.
inline std::string UnknownOption(const std::string& option) { return "unknown option " + Quoted(option); }
inline std::string UnknownArgument(const std::string& argument) { return "unknown argument " + Quoted(argument); }

inline int PrintHelp(const char* name, const char* usage) {
    std::fputs(usage, stdout);
    return PrintedToStdout(name);
}

inline int PrintVersion(const char* name) {
    std::printf("%s %s\n", name, ZYK_VERSION);
    return PrintedToStdout(name);
}

// The exit code when the one argument is --help or --version, else -1: for
// the tools whose only arguments are names.
inline int AnswerHelpOrVersion(int argc, char** argv, const char* name, const char* usage) {
    if (argc != 2) return -1;
    if (!std::strcmp(argv[1], "--help")) return PrintHelp(name, usage);
    if (!std::strcmp(argv[1], "--version")) return PrintVersion(name);
    return -1;
}

// One option of a program's table, reading into the program's `Settings`.
template <typename Settings>
struct Option {
    const char* name;  // "--clock"
    bool takes_value;
    // Stores the value (nullptr for a flag); false when it is not one the
    // option takes, and then `refused` is the usage error.
    bool (*take)(const char* value, Settings* settings);
    std::string refused;
    // Options that stand for one another ("--video" for --gif) share this
    // name, and then `twice` says so; by default each is its own.
    const char* once_as = nullptr;
    const char* twice = nullptr;
};

// What the command line asks for.
struct Reading {
    enum Kind { kRun, kHelp, kVersion, kUsageError } kind = kRun;
    std::string why;                    // the usage error's reason
    std::vector<const char*> operands;  // the arguments that are no options
};

// Reads argv[1..] by the table: --help (or -h) and --version end the reading
// where they come; an argument of a dash and more is an option until `--`.
template <typename Settings, size_t N>
Reading ReadOptions(int argc, char** argv, const Option<Settings> (&table)[N], Settings* settings) {
    Reading reading;
    auto fail = [&reading](const std::string& why) {
        reading.kind = Reading::kUsageError;
        reading.why = why;
        return reading;
    };
    SeenOptions seen;
    bool options_ended = false;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            reading.operands.push_back(argv[k]);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") return reading.kind = Reading::kHelp, reading;
        if (arg == "--version") return reading.kind = Reading::kVersion, reading;
        const Option<Settings>* option = nullptr;
        for (const Option<Settings>& candidate : table)
            if (arg == candidate.name) option = &candidate;
        if (!option) return fail(UnknownOption(arg));
        if (!seen.First(option->once_as ? option->once_as : option->name))
            return fail(option->twice ? option->twice : arg + " given twice");
        const char* value = nullptr;
        if (option->takes_value) {
            if (k + 1 == argc) return fail(option->refused);
            value = argv[++k];
        }
        if (!option->take(value, settings)) return fail(option->refused);
    }
    return reading;
}

// The exit code for a reading that is no run (help, version or a usage
// error), else -1.
inline int AnswerReading(const Reading& reading, const char* name, const char* usage) {
    switch (reading.kind) {
    case Reading::kHelp: return PrintHelp(name, usage);
    case Reading::kVersion: return PrintVersion(name);
    case Reading::kUsageError: return UsageError(name, reading.why);
    case Reading::kRun: break;
    }
    return -1;
}

}  // namespace command_line

#endif
