// zyk's command line on any arguments and any XSCREENSAVER_WINDOW, its
// displays stubbed (tests/fuzz/stub_displays.cpp): what it does is what a
// plain reading of the same arguments says, display, refresh and window id
// included; a usage error is one line and the pointer to --help, exit code
// 2, with nothing started; help and version go to standard output.
//
// The first byte says whether XSCREENSAVER_WINDOW is set and whether each
// stubbed display works; the rest, split at NULs, is the variable's value
// (when set) and then the arguments.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/command_line/option_values.h"
#include "tests/fuzz/captured_output.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/stub_displays.h"
#include "zyk_version.h"

int ZykMain(int argc, char** argv);  // programs/zyk.cpp's main

namespace {

using fuzz::Started;

// The rate counts for kFixed alone; for other kinds it may differ and the choices are still the
// same. Rates are compared part by part, so 60/1 and 120/2 are different.
bool SameChoice(const host::RefreshChoice& a, const host::RefreshChoice& b) {
    return a.kind == b.kind && (a.kind != host::RefreshChoice::kFixed ||
                                (a.rate.numerator == b.rate.numerator && a.rate.denominator == b.rate.denominator));
}

// What the command line asks for, read plainly.
struct Expected {
    // Starts as kUsageError, so each bare `return expected` in Read, before the kind is set,
    // reports a usage error.
    enum Kind { kHelp, kVersion, kUsageError, kBadDaemonWindow, kScreensaver, kWindowOrTerminal } kind = kUsageError;
    bool terminal = false;
    // Zero stands for no window id, both in Read's tests and for a screensaver started with none.
    unsigned long window_id = 0;
    host::RefreshChoice refresh;
};

// A second reading of the rules to hold ZykMain to. Arguments are taken from left to right and the
// first one that settles the matter wins: `--bogus --help` is a usage error, while `operand
// --help` is help. `daemons` is null when the variable is unset.
Expected Read(const std::vector<std::string>& args, const char* daemons) {
    Expected expected;
    bool root = false, ended = false, operand = false;
    std::vector<std::string> seen;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        // An empty argument and a lone "-" are operands, and so is anything after "--", even
        // "--help". An operand is noted and judged after the loop, since a later --help still wins
        // over it.
        if (ended || arg.size() < 2 || arg[0] != '-') {
            operand = true;
            continue;
        }
        if (arg == "--") {
            ended = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") return expected.kind = Expected::kHelp, expected;
        if (arg == "--version") return expected.kind = Expected::kVersion, expected;
        // Options match whole: "--refresh=60" is not known and so is a usage error.
        const bool known = arg == "--terminal" || arg == "--root" || arg == "--window-id" || arg == "--refresh";
        for (const std::string& before : seen)
            if (before == arg) return expected;
        if (!known) return expected;
        seen.push_back(arg);
        if (arg == "--terminal") expected.terminal = true;
        if (arg == "--root") root = true;
        if (arg != "--window-id" && arg != "--refresh") continue;
        // The next argument is the value whatever it looks like: in `--refresh --help` the second
        // word goes to ParseRefreshChoice and does not ask for help. An option at the very end has
        // no value, a usage error.
        if (++k == args.size()) return expected;
        const bool taken = arg == "--window-id" ? command_line::ParseWindowId(args[k].c_str(), &expected.window_id)
                                                : command_line::ParseRefreshChoice(args[k].c_str(), &expected.refresh);
        if (!taken) return expected;
    }
    // Terminal, root and window id exclude each other: `--root --terminal` sums to 2 and is an
    // error. This waits until the loop is over so that a --help further on is still found.
    if (operand || int(expected.terminal) + int(root) + int(expected.window_id != 0) > 1) return expected;
    // A variable that is set but empty counts as unset.
    const bool daemon = daemons && *daemons;
    // --terminal beats the variable. With no options at all, the variable alone decides between
    // the screensaver and a window.
    if (!root && !expected.window_id && (expected.terminal || !daemon)) {
        expected.kind = Expected::kWindowOrTerminal;
        return expected;
    }
    expected.kind = Expected::kScreensaver;
    // A window id on the command line beats the variable, whose text is then not even parsed, so a
    // bad one does no harm. --root with no variable leaves the id 0.
    if (!expected.window_id && daemon && !command_line::ParseWindowId(daemons, &expected.window_id))
        expected.kind = Expected::kBadDaemonWindow;
    return expected;
}

// Counts newlines, so a last line without one is not counted.
size_t Lines(const std::string& text) {
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

void CheckUsageError(const fuzz::Output& output) {
    FUZZ_CHECK(output.out.empty());
    FUZZ_CHECK(output.err.rfind("zyk: ", 0) == 0);
    const std::string pointer = "\nTry 'zyk --help'.\n";
    // The size is compared first because the subtraction below would wrap round on shorter output.
    // The pointer begins with the newline that ends the message, so two newlines in all mean that
    // the message is a single line.
    FUZZ_CHECK(output.err.size() > pointer.size() &&
               output.err.compare(output.err.size() - pointer.size(), pointer.size(), pointer) == 0);
    FUZZ_CHECK(Lines(output.err) == 2);
}

// What the stubbed displays did, against what was asked for.
void CheckRun(const Expected& expected, const Started& started, const fuzz::DisplayOutcomes& outcomes, int code,
              const fuzz::Output& output) {
    FUZZ_CHECK(output.out.empty());
    if (expected.kind == Expected::kScreensaver) {
        FUZZ_CHECK(started.screensaver == 1 && started.window == 0 && started.terminal == 0);
        FUZZ_CHECK(started.window_id == expected.window_id);
        FUZZ_CHECK(SameChoice(started.refresh, expected.refresh));
        FUZZ_CHECK(code == (outcomes.screensaver_works ? 0 : 1));
        FUZZ_CHECK(Lines(output.err) == (outcomes.screensaver_works ? 0u : 1u));
        return;
    }
    FUZZ_CHECK(started.screensaver == 0);
    // Without --terminal the window is tried first, and a window that fails is followed by the
    // terminal: both counts are then 1. With --terminal the window count stays 0.
    FUZZ_CHECK(started.window == (expected.terminal ? 0 : 1));
    const bool windowed = started.window && outcomes.window_works;
    FUZZ_CHECK(started.terminal == (windowed ? 0 : 1));
    FUZZ_CHECK(SameChoice(started.refresh, expected.refresh));
    const bool shown = windowed || outcomes.terminal_works;
    // The display's own exit code comes through when one worked; when none did, the code is 1 and
    // one line goes to standard error.
    FUZZ_CHECK(code == (shown ? outcomes.exit_code : 1));
    FUZZ_CHECK(Lines(output.err) == (shown ? 0u : 1u));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    // Starts with one empty piece, so n NULs make n + 1 pieces and front() below has something to
    // give even when the flags are the whole input.
    std::vector<std::string> pieces(1);
    for (size_t k = 1; k < size; ++k) {
        if (data[k] == 0)
            pieces.emplace_back();
        else
            pieces.back() += char(data[k]);
    }
    const bool daemon_set = flags & 1;
    // With flags 1, the bytes "7", NUL, "--root" make the variable "7" and leave --root as the one
    // argument.
    const std::string daemons = daemon_set ? pieces.front() : "";
    if (daemon_set) pieces.erase(pieces.begin());
    // A lone empty piece means no arguments rather than one empty argument, so that the bare
    // command is tried with the variable unset too.
    if (pieces.size() == 1 && pieces[0].empty()) pieces.clear();
    constexpr size_t kMostArguments = 32;
    if (pieces.size() > kMostArguments) pieces.resize(kMostArguments);

    // The environment outlasts one input, so the variable must be removed as well as set, or an
    // earlier input's value would decide this one.
    if (daemon_set)
        setenv("XSCREENSAVER_WINDOW", daemons.c_str(), 1);
    else
        unsetenv("XSCREENSAVER_WINDOW");
    fuzz::DisplayOutcomes outcomes;
    outcomes.window_works = flags & 2;
    outcomes.terminal_works = flags & 4;
    outcomes.screensaver_works = flags & 8;
    // 255 differs from the 0, 1 and 2 checked elsewhere, so a display's exit code can't be
    // mistaken for one of the program's own.
    outcomes.exit_code = flags & 16 ? 255 : 0;
    fuzz::StubDisplays(outcomes);

    std::vector<std::string> argv_text = {"zyk"};
    argv_text.insert(argv_text.end(), pieces.begin(), pieces.end());
    std::vector<char*> argv;
    // The pointers lead into argv_text, which must not grow from here on: a reallocation would
    // leave them dangling. ZykMain works on these copies, so `pieces` is unchanged when Read gets
    // it.
    for (std::string& arg : argv_text) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    fuzz::Output output;
    int code;
    {
        // The output is taken while the capture is still alive, and the block ends the capture
        // before any check is made.
        fuzz::CapturedOutput capture;
        code = ZykMain(int(argv_text.size()), argv.data());
        output = capture.Take();
    }

    const Expected expected = Read(pieces, daemon_set ? daemons.c_str() : nullptr);
    const Started& started = fuzz::StartedDisplays();
    const bool nothing_started = !started.window && !started.terminal && !started.screensaver;
    switch (expected.kind) {
    case Expected::kHelp:
        FUZZ_CHECK(code == 0 && nothing_started && output.err.empty());
        FUZZ_CHECK(output.out.rfind("usage: zyk ", 0) == 0);
        break;
    case Expected::kVersion:
        FUZZ_CHECK(code == 0 && nothing_started && output.err.empty());
        FUZZ_CHECK(output.out == "zyk " ZYK_VERSION "\n");
        break;
    case Expected::kUsageError:
        FUZZ_CHECK(code == 2 && nothing_started);
        CheckUsageError(output);
        break;
    case Expected::kBadDaemonWindow:
        // A bad variable is not a usage error: the code is 1, not 2, and the pointer to --help is
        // left out.
        FUZZ_CHECK(code == 1 && nothing_started && output.out.empty());
        FUZZ_CHECK(output.err.rfind("zyk: XSCREENSAVER_WINDOW ", 0) == 0 && Lines(output.err) == 1);
        break;
    case Expected::kScreensaver:
    case Expected::kWindowOrTerminal: CheckRun(expected, started, outcomes, code, output); break;
    }
    return 0;
}
