// zyk: the ZYK intro on the emulated PC, in a window where there is a desktop
// and in the terminal where there is not.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/live_run/break_signals.h"
#include "platform/displays/displays.h"
#include "platform/os/pipe_signal.h"
#include "platform/live_run/refresh_choice.h"
#include "platform/command_line/command_line.h"
#include "platform/command_line/option_values.h"

namespace {

// Shows the intro in one of three ways: as a screensaver, in a desktop window or in the terminal.
// The option table fills one Settings, and main settles help, errors and clashing options before
// it starts anything. A window that cannot be had falls back to the terminal, and each way that
// fails leaves its reason in a string, printed only once no way is left. The exit code is the
// run's own when it ran in a window or the terminal, 0 after a screensaver run, and 1 when nothing
// could be shown.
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
    "  --                 ends the options\n"
    "  --help             this text\n"
    "  --version          the version number\n";

constexpr char kName[] = "zyk";

struct Settings {
    bool terminal = false, root = false;
    unsigned long window_id = 0;  // 0: none given
    host::RefreshChoice refresh;
};

using command_line::Option;
// Each row gives the option, whether it takes a value, a parser that returns false to refuse the
// value, and the words for that refusal. The flag rows return the value of their assignment, which
// is true, so they never refuse.
const Option<Settings> kOptions[] = {
    {"--terminal", false, [](const char*, Settings* s) { return s->terminal = true; }, ""},
    {"--root", false, [](const char*, Settings* s) { return s->root = true; }, ""},
    {"--window-id", true, [](const char* v, Settings* s) { return command_line::ParseWindowId(v, &s->window_id); },
     "--window-id takes a window id (decimal or 0x hex)"},
    {"--refresh", true, [](const char* v, Settings* s) { return command_line::ParseRefreshChoice(v, &s->refresh); },
     "--refresh takes vga, display or a rate from 50 to 250 Hz"},
};

// The screensaver's window: --window-id's, else the daemon's (which it also
// names with --root), else the root window (0).
int RunAsScreensaver(const Settings& settings) {
    unsigned long id = settings.window_id;
    const char* daemons = std::getenv("XSCREENSAVER_WINDOW");
    // The variable is read only when --window-id gave nothing, so a malformed one cannot spoil an
    // explicit id. Unset and empty count alike, and id then stays 0.
    if (!id && daemons && *daemons && !command_line::ParseWindowId(daemons, &id)) {
        std::fprintf(stderr, "zyk: XSCREENSAVER_WINDOW is not a window id: %s\n",
                     command_line::Quoted(daemons).c_str());
        return 1;
    }
    std::string reason;
    if (host::RunAsScreensaver(settings.refresh, id, &reason)) return 0;
    std::fprintf(stderr, "zyk: %s\n", reason.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    host::TakeBrokenPipesAsErrors();
    host::InstallBreakSignals();
    Settings settings;
    const command_line::Reading reading = command_line::ReadOptions(argc, argv, kOptions, &settings);
    // A negative code means carry on. Zero is a real exit code here, so the test is >= 0 and not
    // != 0.
    if (int code = command_line::AnswerReading(reading, kName, kUsage); code >= 0) return code;
    if (!reading.operands.empty())
        return command_line::UsageError(kName, command_line::UnknownArgument(reading.operands[0]));
    const bool window_id = settings.window_id != 0;
    // --terminal with --root adds up to 2 and is refused. XSCREENSAVER_WINDOW is not counted, as
    // it is no option.
    if (int(settings.terminal) + int(settings.root) + int(window_id) > 1)
        return command_line::UsageError(kName, "--terminal, --root and --window-id go one at a time");
    const char* daemons = std::getenv("XSCREENSAVER_WINDOW");
    // --terminal outranks the daemon's variable, while --root and --window-id lead here with or
    // without it.
    if (settings.root || window_id || (!settings.terminal && daemons && *daemons)) return RunAsScreensaver(settings);
    const host::RefreshChoice refresh = settings.refresh;
    uint8_t code = 0;
    std::string why_not_window, why_not_terminal;
    // With --terminal the && stops before the window is tried, so why_not_window stays empty. That
    // is why the failure below has two wordings.
    if (!settings.terminal && host::RunInWindow(refresh, &code, &why_not_window)) return code;
    if (host::RunInTerminal(refresh, &code, &why_not_terminal)) return code;
    if (settings.terminal)
        std::fprintf(stderr, "zyk: %s\n", why_not_terminal.c_str());
    else
        std::fprintf(stderr, "zyk: no display: %s; %s\n", why_not_window.c_str(), why_not_terminal.c_str());
    return 1;
}
