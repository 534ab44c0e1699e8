// zyk: the ZYK intro on the emulated PC, in a window where there is a desktop
// and in the terminal where there is not.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/live_run/break_signals.h"
#include "platform/displays/displays.h"
#include "platform/os/pipe_signal.h"
#include "platform/live_run/refresh_choice.h"
#include "platform/command_line/command_line.h"
#include "platform/command_line/strict_numbers.h"
#include "zyk_version.h"

namespace {

const char kUsage[] =
    "usage: zyk [--terminal] [--refresh vga|display|HZ]\n"
    "       zyk --root|--window-id ID [--refresh vga|display|HZ]   (a screensaver)\n"
    "Shows the ZYK intro: in a window where a desktop is available, otherwise\n"
    "in the terminal. Any key ends it (exit code 0), Ctrl+C too, as on a PC.\n"
    "Ctrl+Break (Ctrl+Pause) in the window, or SIGINT or SIGTERM from\n"
    "outside, break it off (exit code 255). Ctrl+F5 in the window saves the\n"
    "screen in the current folder as zyk0001.png, zyk0002.png, ...\n"
    "\n"
    "As a screensaver it draws into the X root window (--root), into a window\n"
    "another program made (--window-id, decimal or 0x hex), or into the window\n"
    "that XSCREENSAVER_WINDOW names, which the screensaver daemon sets. There\n"
    "it reads no key and no mouse, starts a new run every 5 minutes, and\n"
    "SIGTERM or SIGINT end it at once and quietly (exit code 0).\n"
    "\n"
    "  --terminal         show it in the terminal even on a desktop\n"
    "  --refresh vga      70.086 frames a second, as on a VGA: the exact tempo,\n"
    "                     but uneven motion on most screens\n"
    "  --refresh display  one frame per refresh of the window's screen (per 2\n"
    "                     on a 120 or 144 Hz one, ...): perfectly even motion\n"
    "                     at a tempo a little off (14% slower at 60 Hz); vga\n"
    "                     where the screen does not say its rate, and in the\n"
    "                     terminal\n"
    "  --refresh HZ       HZ frames a second, 50 to 250\n"
    "                     (the default is display where that comes within 3%\n"
    "                     of 70.086, as at 70, 72, 140 and 144 Hz; else vga)\n"
    "  --root             draw into the root window\n"
    "  --window-id ID     draw into that X window\n"
    "  --help             this text\n"
    "  --version          the version number\n";

int UsageError(const std::string& what) { return tools::UsageError("zyk", what, kUsage); }

// The screensaver's window: --window-id's, else the daemon's (which it also
// names with --root), else the root window (0).
int RunAsScreensaver(host::RefreshChoice refresh, const char* window_id) {
    unsigned long id = 0;
    const char* daemons = std::getenv("XSCREENSAVER_WINDOW");
    if (window_id) {
        host::ParseWindowId(window_id, &id);
    } else if (daemons && *daemons && !host::ParseWindowId(daemons, &id)) {
        std::fprintf(stderr, "zyk: XSCREENSAVER_WINDOW is not a window id: '%s'\n", daemons);
        return 1;
    }
    std::string reason;
    if (host::RunAsScreensaver(refresh, id, &reason)) return 0;
    std::fprintf(stderr, "zyk: %s\n", reason.c_str());
    return 1;
}

// Prints `text` on standard output: the exit code, 1 with a message when it
// did not all arrive.
int Print(const char* text) {
    std::fputs(text, stdout);
    return tools::PrintedToStdout("zyk");
}

}  // namespace

int main(int argc, char** argv) {
    host::TakeBrokenPipesAsErrors();
    host::InstallBreakSignals();
    bool terminal = false, root = false;
    const char* window_id = nullptr;
    host::RefreshChoice refresh;
    tools::SeenOptions seen;
    for (int k = 1; k < argc; ++k) {
        if (!std::strcmp(argv[k], "--help") || !std::strcmp(argv[k], "-h")) return Print(kUsage);
        if (!std::strcmp(argv[k], "--version")) return Print("zyk " ZYK_VERSION "\n");
        if (!seen.First(argv[k])) return UsageError(std::string(argv[k]) + " given twice");
        if (!std::strcmp(argv[k], "--terminal")) {
            terminal = true;
        } else if (!std::strcmp(argv[k], "--root")) {
            root = true;
        } else if (!std::strcmp(argv[k], "--window-id")) {
            unsigned long id = 0;
            if (k + 1 == argc) return UsageError("--window-id needs a window id");
            window_id = argv[++k];
            if (!host::ParseWindowId(window_id, &id))
                return UsageError(std::string("not a window id: '") + window_id + "'");
        } else if (!std::strcmp(argv[k], "--refresh")) {
            if (k + 1 == argc || !host::ParseRefreshChoice(argv[++k], &refresh))
                return UsageError("--refresh takes vga, display or a rate from 50 to 250 Hz");
        } else {
            return UsageError(std::string("unknown argument '") + argv[k] + "'");
        }
    }
    if (int(terminal) + int(root) + int(window_id != nullptr) > 1)
        return UsageError("--terminal, --root and --window-id go one at a time");
    const char* daemons = std::getenv("XSCREENSAVER_WINDOW");
    if (root || window_id || (!terminal && daemons && *daemons)) return RunAsScreensaver(refresh, window_id);
    uint8_t code = 0;
    std::string why_not_window, why_not_terminal;
    if (!terminal && host::RunInWindow(refresh, &code, &why_not_window)) return code;
    if (host::RunInTerminal(refresh, &code, &why_not_terminal)) return code;
    if (terminal)
        std::fprintf(stderr, "zyk: %s\n", why_not_terminal.c_str());
    else
        std::fprintf(stderr, "zyk: no display: %s; %s\n", why_not_window.c_str(), why_not_terminal.c_str());
    return 1;
}
