// zyk-capture: runs the intro headless on the emulated PC and writes what the
// screen shows after a chosen frame as a PNG.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/emulated/emulated_pc.h"
#include "platform/emulated/screen_picture.h"
#include "zyk_version.h"

namespace {

// Parses the options into a start time, a capture frame, a scale and a list of timed inputs, then
// sets up the emulated machine and hangs a handler on its retrace events. The program then runs to
// its end in one call, and during it the handler takes the picture, feeds in the inputs and
// finally sends Esc. Scaling, writing the PNG and printing the summary come after the run, from
// the picture the handler left behind.
const char kUsage[] =
    "usage: zyk-capture [options] OUTPUT.png\n"
    "Runs the ZYK intro on the emulated PC and writes the screen as an 8-bit\n"
    "indexed PNG with the VGA palette.\n"
    "\n"
    "  --clock HH:MM:SS.hh  time of day at start; fixes tint and message (default 12:00:00.00)\n"
    "  --frame N            the picture right after frame N's retrace (default 1);\n"
    "                       if the run ends first, the screen as the run left it\n"
    "  --key N              a keystroke (Space) after frame N's retrace; 0 types it ahead\n"
    "  --break N            Ctrl+Break after frame N's retrace\n"
    "  --scale K            K x 320 pixels wide at 4:3, as a VGA monitor shows it (1..8)\n"
    "  --help               this text\n"
    "  --version            the version number\n"
    "\n"
    "A run that nothing else ends gets an Esc keystroke after the capture.\n"
    "Prints the frames run, the exit code and the top text line at the end.\n";

// Returns 2 so that main can return the call directly; a PNG that cannot be written gives 1
// instead.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "zyk-capture: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// Leaves *value alone on failure, so defaults survive. errno is cleared first because strtol sets
// it on overflow but never resets it; the end pointer catches empty text and trailing characters
// such as "12x".
bool ParseCount(const char* text, long max, long* value) {
    char* end = nullptr;
    errno = 0;
    long parsed = std::strtol(text, &end, 10);
    if (errno || end == text || *end || parsed < 0 || parsed > max) return false;
    *value = parsed;
    return true;
}

bool ParseClock(const char* text, ClockTime* time) {
    unsigned h, m, s, c;
    char tail;
    // Exactly four conversions means nothing followed the hundredths: "12:00:00.005" fills tail as
    // well, gives 5 and is refused.
    if (std::sscanf(text, "%2u:%2u:%2u.%2u%c", &h, &m, &s, &c, &tail) != 4) return false;
    // The length check refuses short fields: "1:02:03.04" scans as four numbers but has only 10
    // characters.
    if (std::strlen(text) != 11 || h > 23 || m > 59 || s > 59 || c > 99) return false;
    *time = {uint8_t(h), uint8_t(m), uint8_t(s), uint8_t(c)};
    return true;
}

struct Input {
    // Counted in retraces; 0 means before the program starts.
    long frame;
    bool is_break;
};

}  // namespace

int main(int argc, char** argv) {
    ClockTime clock = {12, 0, 0, 0};
    long frame = 1, scale = 0;
    std::vector<Input> inputs;
    std::string output;
    for (int k = 1; k < argc; ++k) {
        std::string arg = argv[k];
        // Advances k itself, so the loop does not then read the value as an argument; null when
        // the option came last.
        auto value = [&]() -> const char* { return k + 1 < argc ? argv[++k] : nullptr; };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::fputs("zyk-capture " ZYK_VERSION "\n", stdout);
            if (std::fflush(stdout) == 0) return 0;
            std::perror("zyk-capture: standard output");
            return 1;
        } else if (arg == "--clock") {
            const char* v = value();
            if (!v || !ParseClock(v, &clock)) return UsageError("--clock takes HH:MM:SS.hh");
        } else if (arg == "--frame") {
            const char* v = value();
            if (!v || !ParseCount(v, 100000000, &frame) || frame < 1) return UsageError("--frame takes a frame number from 1");
        } else if (arg == "--key" || arg == "--break") {
            const char* v = value();
            long at;
            if (!v || !ParseCount(v, 100000000, &at)) return UsageError(arg + " takes a frame number from 0");
            inputs.push_back({at, arg == "--break"});
        } else if (arg == "--scale") {
            const char* v = value();
            if (!v || !ParseCount(v, 8, &scale) || scale < 1) return UsageError("--scale takes 1 to 8");
        } else if (!arg.empty() && arg[0] == '-') {
            return UsageError("unknown option " + arg);
        } else if (output.empty()) {
            output = arg;
        } else {
            return UsageError("only one output file");
        }
    }
    if (output.empty()) return UsageError("no output file");

    host::PowerOn(clock);
    host::Machine& pc = host::Pc();
    host::IndexedPicture picture;
    bool captured = false;
    auto deliver = [&](long at) {
        for (const Input& input : inputs) {
            if (input.frame != at) continue;
            if (input.is_break) host::PressCtrlBreak();
            else host::PushKeystroke(' ', 0x39);
        }
    };
    // Esc must wait for the latest input as well as the capture: with --frame 5 --key 9 the
    // picture is taken at 5 and last is 9.
    long last = frame;
    for (const Input& input : inputs) last = std::max(last, input.frame);
    // No retrace has happened yet, so frame 0 inputs go in here, ahead of the run.
    deliver(0);
    pc.on_event = [&](host::Event event) {
        if (event != host::Event::kRetrace) return;
        const long at = long(pc.retraces);
        // Captured before deliver, so an input for the same frame cannot show in the picture.
        if (at == frame) {
            picture = host::CaptureScreen();
            captured = true;
        }
        deliver(at);
        // Tested once, after that frame's inputs; if a keystroke is still queued, no Esc is added.
        if (at == last && !pc.queue_count) host::PushKeystroke(0x1B, 0x01);
    };
    const uint8_t code = host::RunProgram();
    if (!captured) picture = host::CaptureScreen();
    // 0 means --scale was not given, as the option accepts only 1 to 8.
    if (scale) picture = host::ScaleToFourThirds(picture, int(scale));

    std::string error;
    if (!host::WritePng(picture, output, &error)) {
        std::fprintf(stderr, "zyk-capture: %s\n", error.c_str());
        return 1;
    }
    std::string top;
    if (host::IsTextMode(pc.mode)) {
        for (int column = 0; column < host::kTextColumns; ++column) top += char(host::TextCharacterAt(0, column));
        // On a blank line find_last_not_of gives npos, which plus 1 wraps to 0, so the whole
        // string is erased and no line is printed.
        top.erase(top.find_last_not_of(' ') + 1);
    }
    std::printf("%s: %s, %dx%d\n", output.c_str(), captured ? ("frame " + std::to_string(frame)).c_str() : "the screen at the end",
                picture.width, picture.height);
    std::printf("run ended after %llu frames with exit code %u\n", (unsigned long long)pc.retraces, code);
    if (!top.empty()) std::printf("%s\n", top.c_str());
    return 0;
}
