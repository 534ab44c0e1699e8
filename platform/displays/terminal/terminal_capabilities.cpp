#include "platform/displays/terminal/terminal_capabilities.h"

// Last: they define macros with common names (lines, columns, OK).
#include <curses.h>
#include <term.h>

namespace host {
namespace {

bool Has(const char* name) {
    const char* value = tigetstr(name);
    return value && value != reinterpret_cast<const char*>(-1) && *value;
}

}  // namespace

TerminalCapabilities TerminfoCapabilities(const char* term) {
    TerminalCapabilities capabilities;
    if (!term || !*term) return capabilities;
    int error = 0;
    // Nothing is written: the terminal is only looked up (fd -1, errors returned).
    TERMINAL* previous = cur_term;
    if (setupterm(term, -1, &error) != OK) {
        set_curterm(previous);
        return capabilities;
    }
    capabilities.known = true;
    const int colours = tigetnum("colors");
    capabilities.colours = colours > 0 ? colours : 0;
    capabilities.direct_colour = tigetflag("RGB") > 0 || colours >= (1 << 24);
    capabilities.alternate_screen = Has("smcup") && Has("rmcup");
    capabilities.cursor_hiding = Has("civis") && Has("cnorm");
    capabilities.cursor_addressing = Has("cup");
    del_curterm(set_curterm(previous));
    return capabilities;
}

}  // namespace host
