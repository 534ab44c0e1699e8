// What the terminal database (terminfo) says the terminal named by TERM can
// do, of what the terminal display uses: its colours, the alternate screen,
// hiding and placing the cursor.
#ifndef ZYK_PLATFORM_DISPLAYS_TERMINAL_TERMINAL_CAPABILITIES_H
#define ZYK_PLATFORM_DISPLAYS_TERMINAL_TERMINAL_CAPABILITIES_H

namespace host {

struct TerminalCapabilities {
    bool known = false;             // the database has the terminal; when not, the rest is what xterm can do
    int colours = 256;              // "colors": how many of them SGR 30..37 / 38;5;n reach, 0 for none
    bool direct_colour = false;     // "RGB", or as many colours as 24 bits give: SGR 38;2;r;g;b
    bool alternate_screen = true;   // "smcup" and "rmcup"
    bool cursor_hiding = true;      // "civis" and "cnorm"
    bool cursor_addressing = true;  // "cup"
};

// What the database says of `term` (null or empty: nothing known).
TerminalCapabilities TerminfoCapabilities(const char* term);

}  // namespace host

#endif
