// zyk: the ZYK intro on the emulated PC, in a window where there is a desktop
// and in the terminal where there is not.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/break_signals.h"
#include "platform/displays/displays.h"
#include "platform/host/pipe_signal.h"
#include "zyk_version.h"

namespace {

const char kUsage[] =
    "usage: zyk [--terminal]\n"
    "Shows the ZYK intro: in a window where a desktop is available, otherwise\n"
    "in the terminal. Any key ends it (exit code 0), Ctrl+C too, as on a PC.\n"
    "Ctrl+Break (Ctrl+Pause) in the window, or SIGINT or SIGTERM from\n"
    "outside, break it off (exit code 255). Ctrl+F5 in the window saves the\n"
    "screen in the current folder as zyk0001.png, zyk0002.png, ...\n"
    "\n"
    "  --terminal  show it in the terminal even on a desktop\n"
    "  --help      this text\n"
    "  --version   the version number\n";

// Prints `text` on standard output: the exit code, 1 with a message when it
// did not all arrive.
int Print(const char* text) {
    std::fputs(text, stdout);
    if (std::fflush(stdout) == 0) return 0;
    std::perror("zyk: standard output");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    host::TakeBrokenPipesAsErrors();
    host::InstallBreakSignals();
    bool terminal = false;
    for (int k = 1; k < argc; ++k) {
        if (!std::strcmp(argv[k], "--help") || !std::strcmp(argv[k], "-h")) return Print(kUsage);
        if (!std::strcmp(argv[k], "--version")) return Print("zyk " ZYK_VERSION "\n");
        if (!std::strcmp(argv[k], "--terminal")) {
            terminal = true;
            continue;
        }
        std::fprintf(stderr, "zyk: unknown argument '%s'\n%s", argv[k], kUsage);
        return 2;
    }
    uint8_t code = 0;
    std::string why_not_window, why_not_terminal;
    if (!terminal && host::RunInWindow(&code, &why_not_window)) return code;
    if (host::RunInTerminal(&code, &why_not_terminal)) return code;
    if (terminal)
        std::fprintf(stderr, "zyk: %s\n", why_not_terminal.c_str());
    else
        std::fprintf(stderr, "zyk: no display: %s; %s\n", why_not_window.c_str(), why_not_terminal.c_str());
    return 1;
}
