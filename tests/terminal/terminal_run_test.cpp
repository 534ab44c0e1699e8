// zyk --terminal itself, in tmux panes the tests start on private sockets:
// what the pane shows while it runs, how each way of ending it ends, and what
// the terminal is left as.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/child_process.h"
#include "tests/support/terminal_reading.h"

namespace {

using Clock = std::chrono::steady_clock;
// Generous: a loaded two-core machine may take seconds to start a pane.
constexpr auto kPatience = std::chrono::seconds(30);
constexpr auto kPollEvery = std::chrono::milliseconds(50);

using test::Outcome;

std::u32string DecodeUtf8(const std::string& text) {
    std::u32string decoded;
    for (size_t i = 0; i < text.size();) {
        const uint8_t b = uint8_t(text[i]);
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        char32_t code = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : extra == 1 ? b & 0x1F : b;
        ++i;
        for (; extra > 0 && i < text.size(); --extra, ++i) code = code << 6 | (uint8_t(text[i]) & 0x3F);
        decoded.push_back(code);
    }
    return decoded;
}

bool IsDots(char32_t c) { return c > 0x2800 && c <= 0x28FF; }

// The pane's screen as capture-pane gives it, a line a row.
struct Screen {
    std::vector<std::u32string> rows;
    std::string text;  // as captured

    bool DotsAt(int row, int column) const {
        return row < int(rows.size()) && column < int(rows[size_t(row)].size()) &&
               IsDots(rows[size_t(row)][size_t(column)]);
    }
    int CountDots(int first_row, int last_row, int first_column, int last_column) const {
        int count = 0;
        for (int r = first_row; r <= last_row; ++r)
            for (int c = first_column; c <= last_column; ++c) count += DotsAt(r, c);
        return count;
    }
    int AllDots() const { return CountDots(0, 200, 0, 400); }
    // How many lines read exactly `line`, trailing blanks aside.
    int LinesReading(const std::string& line) const {
        std::istringstream in(text);
        std::string each;
        int count = 0;
        while (std::getline(in, each)) {
            each.erase(each.find_last_not_of(' ') + 1);
            count += each == line;
        }
        return count;
    }
};

// Where the intro draws, in the 80x25 cells of the full picture: the
// emblem's lattice (x 89..239, lines 10..160) and the scroller (lines 183..197).
constexpr int kEmblemLeft = 22, kEmblemRight = 59, kEmblemTop = 1, kEmblemBottom = 20;
constexpr int kScrollerTop = 22, kScrollerBottom = 24;

// An 80x25 pane shows the emblem where it belongs, nothing around it, and
// the scroller's dots coming in.
bool ShowsTheWholePicture(const Screen& s) {
    const int emblem = s.CountDots(kEmblemTop, kEmblemBottom, kEmblemLeft, kEmblemRight);
    const int scroller = s.CountDots(kScrollerTop, kScrollerBottom, 0, 79);
    return emblem >= 100 && scroller >= 3 && emblem + scroller == s.AllDots();
}

// A pane that runs an interactive bash, for what needs a job-control shell.
struct InteractiveShell {};

class TmuxPane {
public:
    // Starts a pane of the given size running zyk --terminal through a
    // script that keeps the terminal's settings before and after, zyk's
    // process id and its exit code in files, and then stays, so that the
    // pane can be looked at after zyk has ended.
    // `environment`: shell lines that set more of zyk's environment;
    // `arguments`: more of its command line.
    TmuxPane(int columns, int rows, const char* colorterm, const std::string& environment = "",
             const std::string& arguments = "") {
        if (!MakeDirectory()) return;
        std::ofstream script(dir_ + "/run.sh");
        script << "cd '" << dir_ << "' || exit 1\n"
               << (colorterm ? "export COLORTERM=" + std::string(colorterm) : std::string("unset COLORTERM")) << "\n"
               << environment << "\n"
               << "ulimit -c 0\n"
               << "stty -g > stty.before\n"
               << "sh -c 'echo $$ > pid.tmp && mv pid.tmp pid && exec \"$0\" --terminal " << arguments << "' '"
               << ZYK_BINARY << "'\n"
               << "code=$?\n"
               << "stty -g > stty.after\n"
               << "echo $code > exit.tmp && mv exit.tmp exit\n"
               << "exec sleep 100000\n";
        script.close();
        Start(columns, rows, "sh " + dir_ + "/run.sh");
    }

    TmuxPane(int columns, int rows, InteractiveShell) {
        if (!MakeDirectory()) return;
        Start(columns, rows, "cd '" + dir_ + "' && exec env PS1='$ ' HISTFILE=/dev/null bash --norc --noprofile -i");
    }

    ~TmuxPane() {
        if (started_) Tmux({"kill-server"});
        if (!dir_.empty()) test::Run({"rm", "-rf", dir_});
    }

    bool started() const { return started_; }
    const std::string& dir() const { return dir_; }

    // Types a line into the pane, as a person would.
    void Type(const std::string& line) const {
        ASSERT_EQ(Tmux({"send-keys", "-l", line}).code, 0);
        ASSERT_EQ(Tmux({"send-keys", "Enter"}).code, 0);
    }

    Outcome Tmux(const std::vector<std::string>& arguments) const {
        std::vector<std::string> argv = {ZYK_TMUX, "-u", "-S", socket_, "-f", "/dev/null"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // The server and its panes in a UTF-8 locale with colours, whatever
        // the machine running the tests has; a pane's script may change it.
        test::RunOptions options;
        options.env = {"LANG=C.UTF-8", "LC_ALL", "LC_CTYPE", "NO_COLOR"};
        return test::Run(argv, options);
    }

    Screen Capture() const {
        Screen screen;
        screen.text = Tmux({"capture-pane", "-p"}).out;
        std::istringstream in(screen.text);
        std::string line;
        while (std::getline(in, line)) screen.rows.push_back(DecodeUtf8(line));
        return screen;
    }

    std::string CaptureWithColours() const { return Tmux({"capture-pane", "-e", "-p"}).out; }

    std::string Display(const std::string& format) const {
        std::string out = Tmux({"display-message", "-p", format}).out;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    // Polls the screen until `wanted` holds; the last screen in `last`.
    bool WaitForScreen(const std::function<bool(const Screen&)>& wanted, Screen* last) const {
        const auto deadline = Clock::now() + kPatience;
        do {
            *last = Capture();
            if (wanted(*last)) return true;
            std::this_thread::sleep_for(kPollEvery);
        } while (Clock::now() < deadline);
        return false;
    }

    // The contents of a file the script writes whole (by rename), once it is there.
    bool WaitForFile(const std::string& name, std::string* contents) const {
        const auto deadline = Clock::now() + kPatience;
        do {
            std::ifstream in(dir_ + "/" + name);
            if (in) {
                std::stringstream all;
                all << in.rdbuf();
                *contents = all.str();
                return true;
            }
            std::this_thread::sleep_for(kPollEvery);
        } while (Clock::now() < deadline);
        return false;
    }

    pid_t ZykPid() const {
        std::string text;
        return WaitForFile("pid", &text) ? pid_t(std::atoi(text.c_str())) : 0;
    }

    int ExitCode() const {
        std::string text;
        return WaitForFile("exit", &text) ? std::atoi(text.c_str()) : -1;
    }

private:
    // The pane's folder holds its tmux server's socket too: a server no
    // other test, and no tmux outside the tests, can reach or stop.
    bool MakeDirectory() {
        dir_ = test::TempDir("terminal-test");
        if (dir_.empty()) {
            ADD_FAILURE() << "no temporary directory";
            return false;
        }
        socket_ = dir_ + "/tmux.socket";
        return true;
    }

    void Start(int columns, int rows, const std::string& command) {
        const Outcome started =
            Tmux({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows), command});
        started_ = started.code == 0;
        if (!started_) ADD_FAILURE() << "tmux did not start: " << started.err;
    }

    std::string socket_, dir_;
    bool started_ = false;
};

// ---- Ways to end it ----------------------------------------------------------

struct Ending {
    const char* name;
    const char* colorterm;  // null: unset, so xterm's 256 colours
    const char* keys;       // tmux send-keys names, or null
    int signal_number;      // sent to zyk, or 0
    int code;
    const char* last_line;  // what stands on the restored screen
    const char* not_there;
};

const Ending kEndings[] = {
    {"q key", "truecolor", "q", 0, 0, "made by ZYK", "^C"},
    {"escape key", nullptr, "Escape", 0, 0, "made by ZYK", "^C"},
    {"ctrl c is a keystroke", "truecolor", "C-c", 0, 0, "made by ZYK", "^C"},
    {"function key", "24bit", "F5", 0, 0, "made by ZYK", "^C"},
    {"arrow key", nullptr, "Up", 0, 0, "made by ZYK", "^C"},
    {"letter the us layout lacks", "truecolor", "\xc3\xa9", 0, 0, "made by ZYK", "^C"},
    {"sharp s", nullptr, "\xc3\x9f", 0, 0, "made by ZYK", "^C"},
    {"euro sign", "truecolor", "\xe2\x82\xac", 0, 0, "made by ZYK", "^C"},
    {"sigint", "truecolor", nullptr, SIGINT, 255, "^C", "made by ZYK"},
    {"sigterm", nullptr, nullptr, SIGTERM, 255, "^C", "made by ZYK"},
};

void PrintTo(const Ending& c, std::ostream* out) { *out << c.name; }

class Endings : public testing::TestWithParam<Ending> {};

TEST_P(Endings, ShowTheIntroThenGiveTheTerminalBack) {
    const Ending& e = GetParam();
    TmuxPane pane(80, 25, e.colorterm);
    ASSERT_TRUE(pane.started());

    Screen screen;
    ASSERT_TRUE(pane.WaitForScreen(ShowsTheWholePicture, &screen)) << "the pane shows:\n" << screen.text;
    EXPECT_EQ(pane.Display("#{alternate_on} #{cursor_flag}"), "1 0") << "on the alternate screen, cursor hidden";
    const std::string colours = pane.CaptureWithColours();
    const bool truecolour = e.colorterm != nullptr;
    EXPECT_EQ(colours.find("\x1b[38;2;") != std::string::npos, truecolour);
    EXPECT_EQ(colours.find("\x1b[38;5;") != std::string::npos, !truecolour);

    if (e.keys) {
        ASSERT_EQ(pane.Tmux({"send-keys", e.keys}).code, 0);
    } else {
        const pid_t zyk = pane.ZykPid();
        ASSERT_GT(zyk, 0);
        ASSERT_EQ(kill(zyk, e.signal_number), 0);
    }
    EXPECT_EQ(pane.ExitCode(), e.code);

    ASSERT_TRUE(pane.WaitForScreen([&](const Screen& s) { return s.LinesReading(e.last_line) > 0; }, &screen))
        << "the pane shows:\n"
        << screen.text;
    EXPECT_EQ(screen.LinesReading(e.last_line), 1) << screen.text;
    EXPECT_EQ(screen.text.find(e.not_there), std::string::npos) << screen.text;
    EXPECT_EQ(screen.AllDots(), 0) << "the normal screen is back:\n" << screen.text;
    EXPECT_EQ(pane.Display("#{alternate_on} #{cursor_flag}"), "0 1") << "off the alternate screen, cursor shown";
    std::string before, after;
    ASSERT_TRUE(pane.WaitForFile("stty.before", &before));
    ASSERT_TRUE(pane.WaitForFile("stty.after", &after));
    EXPECT_EQ(after, before) << "the terminal's settings as they were";
}

INSTANTIATE_TEST_SUITE_P(Pane, Endings, testing::ValuesIn(kEndings), [](const testing::TestParamInfo<Ending>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += *p == ' ' ? '_' : *p;
    return name;
});

// ---- Keys ------------------------------------------------------------------

struct TypedKey {
    const char* name;
    std::string bytes;  // written to zyk's terminal as they are
    bool ends;          // the run, with exit code 0; otherwise it goes on
};

const TypedKey kTypedKeys[] = {
    {"ctrl c", "\x03", true},
    {"esc alone", "\x1b", true},
    {"alt x", "\x1bx", true},
    {"f13", "\x1b[25~", true},
    {"modifyOtherKeys ctrl tab", "\x1b[27;5;9~", true},
    {"kitty ctrl a", "\x1b[97;5u", true},
    {"keypad 5", "\x1b[E", true},
    {"unfinished sequence", "\x1b[1;5", true},
    {"kitty shift alone", "\x1b[57441u", false},
    {"kitty caps lock", "\x1b[57358u", false},
    {"kitty release", "\x1b[97;1:3u", false},
    {"focus reports", "\x1b[I\x1b[O", false},
    {"paste markers", "\x1b[200~\x1b[201~", false},
    {"resize report", "\x1b[8;25;80t", false},
    {"answers", "\x1b[?62;22c\x1b]11;rgb:0000/0000/0000\x07\x1b[0n", false},
};

void PrintTo(const TypedKey& c, std::ostream* out) { *out << c.name; }

class TypedKeys : public testing::TestWithParam<TypedKey> {};

// Every byte sequence typed ends the run, whatever key it stands for; what
// the terminal sends that nobody typed, a modifier or lock key alone and a
// release do not: pictures go on coming after them, and a key still ends it.
TEST_P(TypedKeys, EndTheRunOrNot) {
    const TypedKey& c = GetParam();
    TmuxPane pane(80, 25, "truecolor");
    ASSERT_TRUE(pane.started());
    Screen screen;
    ASSERT_TRUE(pane.WaitForScreen(ShowsTheWholePicture, &screen)) << "the pane shows:\n" << screen.text;
    std::vector<std::string> send = {"send-keys", "-H"};
    for (unsigned char byte : c.bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        send.push_back(hex);
    }
    ASSERT_EQ(pane.Tmux(send).code, 0);
    if (!c.ends) {
        // zyk reads its keyboard before each picture it draws.
        std::string last = screen.text;
        int changes = 0;
        ASSERT_TRUE(pane.WaitForScreen(
            [&](const Screen& s) {
                if (!ShowsTheWholePicture(s)) return false;
                if (s.text != last) ++changes;
                last = s.text;
                return changes >= 5;
            },
            &screen))
            << changes << " new pictures; the pane shows:\n"
            << screen.text;
        ASSERT_EQ(pane.Tmux({"send-keys", "q"}).code, 0);
    }
    EXPECT_EQ(pane.ExitCode(), 0);
    ASSERT_TRUE(pane.WaitForScreen([&](const Screen& s) { return s.LinesReading("made by ZYK") == 1; }, &screen))
        << "the pane shows:\n"
        << screen.text;
}

INSTANTIATE_TEST_SUITE_P(Pane, TypedKeys, testing::ValuesIn(kTypedKeys),
                         [](const testing::TestParamInfo<TypedKey>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) name += *p == ' ' ? '_' : *p;
                             return name;
                         });

// Breaks that keep coming while zyk ends, right after a key or alone: none
// may kill it. A break before the program's last look at it takes the
// break's way (255, the echo after the exit line if that stands already);
// after that the run has ended as it was going to.
class BreaksWhileEnding : public testing::TestWithParam<bool> {};

TEST_P(BreaksWhileEnding, NeverKillItAndKeepTheExitLine) {
    const bool key_first = GetParam();
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        TmuxPane pane(80, 25, "truecolor");
        ASSERT_TRUE(pane.started());
        Screen screen;
        ASSERT_TRUE(pane.WaitForScreen(ShowsTheWholePicture, &screen)) << "the pane shows:\n" << screen.text;
        const pid_t zyk = pane.ZykPid();
        ASSERT_GT(zyk, 0);
        // A process descriptor: no other process can get the signals once zyk is gone.
        const int process = int(syscall(SYS_pidfd_open, zyk, 0));
        ASSERT_GE(process, 0) << strerror(errno);
        if (key_first) {
            ASSERT_EQ(pane.Tmux({"send-keys", "q"}).code, 0);
        }
        const auto deadline = Clock::now() + kPatience;
        while (syscall(SYS_pidfd_send_signal, process, SIGTERM, nullptr, 0) == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        close(process);
        const int code = pane.ExitCode();
        ASSERT_TRUE(code == 0 || code == 255) << "ended with " << code;
        auto ended = [](const Screen& s) { return s.LinesReading("made by ZYK") + s.LinesReading("^C") > 0; };
        ASSERT_TRUE(pane.WaitForScreen(ended, &screen)) << "the pane shows:\n" << screen.text;
        if (code == 0) {
            EXPECT_EQ(screen.LinesReading("made by ZYK"), 1) << screen.text;
            EXPECT_EQ(screen.LinesReading("^C"), 0) << screen.text;
        } else {
            EXPECT_EQ(screen.LinesReading("^C"), 1) << screen.text;
            const size_t exit_line = screen.text.find("made by ZYK");
            if (exit_line != std::string::npos) {
                EXPECT_LT(exit_line, screen.text.find("^C")) << screen.text;
            }
        }
        EXPECT_EQ(pane.Display("#{alternate_on} #{cursor_flag}"), "0 1");
    }
}

INSTANTIATE_TEST_SUITE_P(Pane, BreaksWhileEnding, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "after_a_key" : "alone");
});

// ---- Signals that end or stop it otherwise -------------------------------------

// What the pane looks like once zyk has let go of it: the normal screen, the
// cursor shown, the terminal's settings as they were.
void ExpectTerminalGivenBack(const TmuxPane& pane) {
    Screen screen;
    EXPECT_TRUE(pane.WaitForScreen([](const Screen& s) { return s.AllDots() == 0; }, &screen)) << "the pane shows:\n"
                                                                                               << screen.text;
    EXPECT_EQ(pane.Display("#{alternate_on} #{cursor_flag}"), "0 1") << "off the alternate screen, cursor shown";
    std::string before, after;
    ASSERT_TRUE(pane.WaitForFile("stty.before", &before));
    ASSERT_TRUE(pane.WaitForFile("stty.after", &after));
    EXPECT_EQ(after, before) << "the terminal's settings as they were";
}

class FatalSignals : public testing::TestWithParam<int> {};

TEST_P(FatalSignals, StillGiveTheTerminalBack) {
    const int number = GetParam();
    TmuxPane pane(80, 25, "truecolor");
    ASSERT_TRUE(pane.started());
    Screen screen;
    ASSERT_TRUE(pane.WaitForScreen(ShowsTheWholePicture, &screen)) << "the pane shows:\n" << screen.text;
    const pid_t zyk = pane.ZykPid();
    ASSERT_GT(zyk, 0);
    ASSERT_EQ(kill(zyk, number), 0);
    EXPECT_EQ(pane.ExitCode(), 128 + number) << "killed by the signal itself";
    ExpectTerminalGivenBack(pane);
}

// Every signal whose default action ends the process (SIGINT and SIGTERM are
// the break; SIGKILL and SIGSTOP cannot be caught).
INSTANTIATE_TEST_SUITE_P(Pane, FatalSignals,
                         testing::Values(SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGUSR1,
                                         SIGUSR2, SIGPIPE, SIGALRM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
                                         SIGIO, SIGPWR, SIGSYS, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX),
                         [](const testing::TestParamInfo<int>& info) {
                             if (info.param >= SIGRTMIN) return "RTMIN_plus_" + std::to_string(info.param - SIGRTMIN);
                             const char* name = sigabbrev_np(info.param);
                             return name ? std::string(name) : std::to_string(info.param);
                         });

// Under a job-control shell, as a person runs it: stopped from outside (the
// keyboard's Ctrl+Z is a keystroke), it gives the terminal back; brought back
// with fg, it takes the terminal again and draws the whole picture.
TEST(StopAndContinue, GivesTheTerminalBackWhileStoppedAndTakesItAgain) {
    TmuxPane pane(80, 25, InteractiveShell{});
    ASSERT_TRUE(pane.started());
    Screen screen;
    auto prompt = [](const Screen& s) { return s.LinesReading("$") > 0; };
    ASSERT_TRUE(pane.WaitForScreen(prompt, &screen)) << "the pane shows:\n" << screen.text;
    pane.Type(
        "stty -g > stty.before; unset COLORTERM; sh -c 'echo $$ > pid.tmp && mv pid.tmp pid && exec \"$0\" "
        "--terminal' '" ZYK_BINARY "'");
    ASSERT_TRUE(pane.WaitForScreen(ShowsTheWholePicture, &screen)) << "the pane shows:\n" << screen.text;
    const pid_t zyk = pane.ZykPid();
    ASSERT_GT(zyk, 0);

    ASSERT_EQ(kill(zyk, SIGTSTP), 0);
    auto stopped = [](const Screen& s) { return s.AllDots() == 0 && s.text.find("Stopped") != std::string::npos; };
    ASSERT_TRUE(pane.WaitForScreen(stopped, &screen)) << "stopped, the pane shows:\n" << screen.text;
    EXPECT_EQ(pane.Display("#{alternate_on} #{cursor_flag}"), "0 1");

    pane.Type("fg");
    ASSERT_TRUE(pane.WaitForScreen(ShowsTheWholePicture, &screen)) << "going on, the pane shows:\n" << screen.text;
    EXPECT_EQ(pane.Display("#{alternate_on} #{cursor_flag}"), "1 0");

    ASSERT_EQ(pane.Tmux({"send-keys", "q"}).code, 0);
    ASSERT_TRUE(pane.WaitForScreen([](const Screen& s) { return s.LinesReading("made by ZYK") == 1; }, &screen))
        << "the pane shows:\n"
        << screen.text;
    pane.Type("echo $? > exit.tmp; stty -g > stty.after; mv exit.tmp exit");
    EXPECT_EQ(pane.ExitCode(), 0);
    ExpectTerminalGivenBack(pane);
}

// ---- Smaller panes and resizes -------------------------------------------------

// A 50x15 pane shows the middle columns 15..64, the emblem's middle rows
// 5..16 and the whole scroller under them: the emblem at terminal columns
// 7..44 and rows 0..11, the scroller on rows 12..14. Only the scroller
// reaches past the emblem's columns there; it does so once letters pass.
bool ShowsTheMiddlePart(const Screen& s) {
    const int emblem = s.CountDots(0, 11, kEmblemLeft - 15, kEmblemRight - 15);
    const int scroller = s.CountDots(12, 14, 0, 49);
    return emblem >= 100 && emblem + scroller == s.AllDots() && s.rows.size() == 15;
}
bool ShowsTheMiddlePartAndTheScroller(const Screen& s) {
    return ShowsTheMiddlePart(s) &&
           s.CountDots(12, 14, 0, kEmblemLeft - 16) + s.CountDots(12, 14, kEmblemRight - 14, 49) > 0;
}

// The terminal has no refresh of its own: it keeps the VGA's, saying so
// once when asked to follow the display; a rate asked for is the run's.
TEST(Refresh, IsTheVgasUnlessARateIsAskedFor) {
    struct Case {
        const char* arguments;
        const char* refresh;
        int notes;  // lines saying the display's refresh cannot be followed
    };
    const char kNote[] = "zyk: a terminal has no refresh rate to follow; keeping the VGA's 70.086 Hz";
    for (const Case& c :
         {Case{"", "70.086", 0}, Case{"--refresh 60", "60", 0}, Case{"--refresh display", "70.086", 1}}) {
        SCOPED_TRACE(c.arguments);
        TmuxPane pane(80, 25, nullptr, "export ZYK_STATS=stats", c.arguments);
        ASSERT_TRUE(pane.started());
        Screen screen;
        ASSERT_TRUE(pane.WaitForScreen(ShowsTheWholePicture, &screen)) << "the pane shows:\n" << screen.text;
        ASSERT_EQ(pane.Tmux({"send-keys", "Escape"}).code, 0);
        EXPECT_EQ(pane.ExitCode(), 0);
        ASSERT_TRUE(pane.WaitForScreen([](const Screen& s) { return s.LinesReading("made by ZYK") > 0; }, &screen))
            << screen.text;
        EXPECT_EQ(screen.LinesReading(kNote), c.notes) << screen.text;
        std::string stats;
        ASSERT_TRUE(pane.WaitForFile("stats", &stats));
        EXPECT_NE(stats.find(std::string("\nrefresh ") + c.refresh + "\n"), std::string::npos) << stats;
    }
}

TEST(SmallPane, ShowsTheMiddlePartAndKeepsGoing) {
    TmuxPane pane(50, 15, "truecolor");
    ASSERT_TRUE(pane.started());
    Screen screen;
    ASSERT_TRUE(pane.WaitForScreen(ShowsTheMiddlePartAndTheScroller, &screen)) << "the pane shows:\n" << screen.text;
    for (int k = 0; k < 10; ++k) {
        screen = pane.Capture();
        EXPECT_TRUE(ShowsTheMiddlePart(screen)) << "the pane shows:\n" << screen.text;
        std::this_thread::sleep_for(kPollEvery);
    }
    ASSERT_EQ(pane.Tmux({"send-keys", "x"}).code, 0);
    EXPECT_EQ(pane.ExitCode(), 0);
    EXPECT_EQ(pane.Display("#{alternate_on} #{cursor_flag}"), "0 1");
}

TEST(Resize, FollowsTheTerminalDownAndUp) {
    TmuxPane pane(80, 25, nullptr);
    ASSERT_TRUE(pane.started());
    Screen screen;
    ASSERT_TRUE(pane.WaitForScreen(ShowsTheWholePicture, &screen)) << "the pane shows:\n" << screen.text;

    ASSERT_EQ(pane.Tmux({"resize-window", "-x", "50", "-y", "15"}).code, 0);
    ASSERT_TRUE(pane.WaitForScreen(ShowsTheMiddlePartAndTheScroller, &screen)) << "after shrinking, the pane shows:\n"
                                                                               << screen.text;
    for (int k = 0; k < 5; ++k) {
        screen = pane.Capture();
        EXPECT_TRUE(ShowsTheMiddlePart(screen)) << "after shrinking, the pane shows:\n" << screen.text;
        std::this_thread::sleep_for(kPollEvery);
    }

    ASSERT_EQ(pane.Tmux({"resize-window", "-x", "80", "-y", "25"}).code, 0);
    ASSERT_TRUE(pane.WaitForScreen(ShowsTheWholePicture, &screen)) << "after growing, the pane shows:\n" << screen.text;

    ASSERT_EQ(pane.Tmux({"send-keys", "Enter"}).code, 0);
    EXPECT_EQ(pane.ExitCode(), 0);
}

// A terminal one or two rows short shows the whole picture: the rows
// nothing is drawn in (the top one, the one under the emblem) go first.
bool ShowsTheWholePictureIn(const Screen& s, int rows) {
    const int dropped = 25 - rows;  // the top row, then the one between emblem and scroller
    const int emblem_top = kEmblemTop - 1, emblem_bottom = kEmblemBottom - 1;
    const int scroller_top = kScrollerTop - dropped, scroller_bottom = kScrollerBottom - dropped;
    const int emblem = s.CountDots(emblem_top, emblem_bottom, kEmblemLeft, kEmblemRight);
    const int scroller = s.CountDots(scroller_top, scroller_bottom, 0, 79);
    // The scroller's top and bottom rows are both there once letters fill them.
    return emblem >= 100 && s.CountDots(scroller_top, scroller_top, 0, 79) > 0 &&
           s.CountDots(scroller_bottom, scroller_bottom, 0, 79) > 0 && emblem + scroller == s.AllDots() &&
           int(s.rows.size()) == rows;
}

class ShortPane : public testing::TestWithParam<int> {};

TEST_P(ShortPane, ShowsTheWholeEmblemAndScroller) {
    const int rows = GetParam();
    TmuxPane pane(80, rows, "truecolor");
    ASSERT_TRUE(pane.started());
    Screen screen;
    ASSERT_TRUE(pane.WaitForScreen([&](const Screen& s) { return ShowsTheWholePictureIn(s, rows); }, &screen))
        << "the pane shows:\n"
        << screen.text;
    ASSERT_EQ(pane.Tmux({"send-keys", "x"}).code, 0);
    EXPECT_EQ(pane.ExitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Pane, ShortPane, testing::Values(24, 23),
                         [](const testing::TestParamInfo<int>& info) { return "80x" + std::to_string(info.param); });

// NO_COLOR: the picture in the terminal's own colours, not one colour set.
TEST(NoColour, DrawsWithoutColourSequences) {
    TmuxPane pane(80, 25, "truecolor", "export NO_COLOR=1");
    ASSERT_TRUE(pane.started());
    Screen screen;
    ASSERT_TRUE(pane.WaitForScreen(ShowsTheWholePicture, &screen)) << "the pane shows:\n" << screen.text;
    const std::string colours = pane.CaptureWithColours();
    EXPECT_EQ(colours.find("38;"), std::string::npos) << "a foreground colour";
    EXPECT_EQ(colours.find("48;"), std::string::npos) << "a background colour";
    ASSERT_EQ(pane.Tmux({"send-keys", "q"}).code, 0);
    EXPECT_EQ(pane.ExitCode(), 0);
}

// A terminal that has no braille (a locale without UTF-8, the Linux
// console) gets ASCII shades where the emblem's dots are and the scroller
// in four rows of shapes (2x2 dots a character), and no byte beyond ASCII.
// The top row goes to make room: the emblem on rows 0..19, the scroller on
// 21..24.
struct PlainTerminal {
    const char* name;
    const char* environment;
};
const PlainTerminal kPlainTerminals[] = {
    {"lang_c", "export LANG=C"},
    {"no_locale", "unset LANG"},
    {"linux_console", "export TERM=linux"},
};

class PlainCharacters : public testing::TestWithParam<PlainTerminal> {};

int CountMarks(const Screen& s, int first_row, int last_row, int first_column, int last_column) {
    int count = 0;
    for (int r = first_row; r <= last_row && r < int(s.rows.size()); ++r)
        for (int c = first_column; c <= last_column && c < int(s.rows[size_t(r)].size()); ++c)
            count += s.rows[size_t(r)][size_t(c)] != U' ';
    return count;
}

TEST_P(PlainCharacters, DrawWithAsciiShades) {
    TmuxPane pane(80, 25, "truecolor", GetParam().environment);
    ASSERT_TRUE(pane.started());
    auto shaded = [](const Screen& s) {
        const int emblem = CountMarks(s, kEmblemTop - 1, kEmblemBottom - 1, kEmblemLeft, kEmblemRight);
        const int scroller = CountMarks(s, 21, 24, 0, 79);
        return emblem >= 100 && CountMarks(s, 21, 21, 0, 79) > 0 && CountMarks(s, 24, 24, 0, 79) > 0 &&
               emblem + scroller == CountMarks(s, 0, 24, 0, 79);
    };
    Screen screen;
    ASSERT_TRUE(pane.WaitForScreen(shaded, &screen)) << "the pane shows:\n" << screen.text;
    for (unsigned char b : screen.text) ASSERT_LT(b, 0x80) << "a byte beyond ASCII:\n" << screen.text;
    ASSERT_EQ(pane.Tmux({"send-keys", "q"}).code, 0);
    EXPECT_EQ(pane.ExitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Pane, PlainCharacters, testing::ValuesIn(kPlainTerminals),
                         [](const testing::TestParamInfo<PlainTerminal>& info) {
                             return std::string(info.param.name);
                         });

// ---- A terminal that stops reading -------------------------------------------------

// zyk in a pseudo-terminal that nobody reads: once the terminal takes no
// more, a break still ends the run with 255 and the settings come back.
TEST(StuckTerminal, ABreakStillEndsTheRun) {
    test::ChildProcess zyk;
    test::Launch launch;
    launch.argv = {ZYK_BINARY, "--terminal"};
    launch.env = {"LANG=C.UTF-8",        "LC_ALL",  "LC_CTYPE",       "NO_COLOR", "COLORTERM=truecolor",
                  "TERM=xterm-256color", "DISPLAY", "WAYLAND_DISPLAY"};
    launch.pseudo_terminal = true;
    std::string error;
    ASSERT_TRUE(zyk.Start(launch, &error)) << error;
    // Full once the bytes waiting stop growing while the intro runs (a
    // picture is a few kilobytes, 70 a second).
    int waiting = -1, same = 0;
    const auto deadline = Clock::now() + kPatience;
    while (same < 5 && Clock::now() < deadline) {
        std::this_thread::sleep_for(kPollEvery);
        int now = 0;
        ASSERT_EQ(ioctl(zyk.terminal(), FIONREAD, &now), 0);
        same = now > 0 && now == waiting ? same + 1 : 0;
        waiting = now;
        ASSERT_TRUE(zyk.Running()) << zyk.HowItEnded();
    }
    ASSERT_EQ(same, 5) << "the terminal never filled up";

    ASSERT_EQ(kill(zyk.pid(), SIGTERM), 0);
    ASSERT_TRUE(zyk.Wait(30)) << "still running after a break";
    EXPECT_EQ(zyk.ExitCode(), 255) << zyk.HowItEnded();
    struct termios settings;
    ASSERT_EQ(tcgetattr(zyk.terminal(), &settings), 0);
    EXPECT_TRUE(settings.c_lflag & ECHO) << "echo back on";
    EXPECT_TRUE(settings.c_lflag & ICANON) << "line editing back on";
}

// ---- The bytes of the exit line ---------------------------------------------------

// How the test reads the pseudo-terminal: as fast as the bytes come, at a
// bounded rate (a slow link), or not at all from the key on until zyk has
// ended (a reader that stalls), and then all of it; a stalled reader may
// stop reading a while before the key already, while zyk draws on.
struct Reader {
    int bytes_per_second = 0;  // 0: as fast as they come
    bool stalls = false;
    int quiet_seconds_before_key = 0;
};

// All that zyk writes to a pseudo-terminal named `term`, read the reader's
// way; `press`, once the first picture is there, is typed, or with no text
// a SIGTERM is sent. Reading goes on until zyk has closed its end. `before`
// starts zyk (a shell, another user).
std::string PseudoTerminalRun(const char* press, Reader reader = {}, std::vector<std::string> before = {},
                              const char* term = "TERM=xterm-256color") {
    test::ChildProcess zyk;
    test::Launch launch;
    launch.argv = std::move(before);
    launch.argv.insert(launch.argv.end(), {ZYK_BINARY, "--terminal"});
    launch.env = {"LANG=C.UTF-8", "LC_ALL", "LC_CTYPE", "NO_COLOR", "COLORTERM", term, "DISPLAY", "WAYLAND_DISPLAY"};
    launch.pseudo_terminal = true;
    std::string error, text;
    EXPECT_TRUE(zyk.Start(launch, &error)) << error;
    if (!error.empty()) return text;
    bool pressed = false;
    const auto started = Clock::now();
    for (const auto deadline = started + 2 * kPatience; Clock::now() < deadline;) {
        // A picture has come: the screen cleared to draw it, and a cell of it.
        const size_t cleared = text.find("\x1b[2J");
        if (!pressed && cleared != std::string::npos && text.find("\x1b[", cleared + 4) != std::string::npos) {
            pressed = true;
            if (reader.quiet_seconds_before_key > 0) poll(nullptr, 0, reader.quiet_seconds_before_key * 1000);
            if (press) {
                EXPECT_EQ(write(zyk.terminal(), press, strlen(press)), ssize_t(strlen(press)));
            } else {
                EXPECT_EQ(kill(zyk.pid(), SIGTERM), 0);
            }
            if (reader.stalls) {
                EXPECT_TRUE(zyk.Wait(30)) << "zyk waits for a terminal that does not read";
            }
        }
        size_t allowed = 65536;
        if (reader.bytes_per_second > 0) {
            const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
            const double due = seconds * reader.bytes_per_second - double(text.size());
            allowed = due < 1 ? 0 : std::min(allowed, size_t(due));
        }
        if (allowed == 0) {
            poll(nullptr, 0, 10);  // the rate's next bytes
            continue;
        }
        if (test::ReadSome(zyk.terminal(), 50, &text, allowed) == test::ReadOutcome::kClosed) break;
    }
    EXPECT_TRUE(zyk.Wait(10)) << "zyk did not end within 10 s of its terminal closing";
    return text;
}

// Bytes as text for a failure's message: controls and bytes above ASCII
// as \xNN.
std::string Printable(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(uint8_t(c)));
        text += c >= 0x20 && c < 0x7F ? std::string(1, c) : escaped;
    }
    return text;
}

// Where the bytes cut a sequence or character short with anything but a
// CAN, which ends one unfinished: "" where none is.
std::string CutSequence(const std::string& text) {
    enum { kText, kEscape, kControlSequence, kCharacter } state = kText;
    int continuations = 0;
    size_t began = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        const uint8_t byte = uint8_t(text[at]);
        if (byte == 0x18) {
            state = kText;
            continue;
        }
        const bool cut = (state == kControlSequence && byte < 0x20) || (state == kCharacter && (byte & 0xC0) != 0x80) ||
                         (state == kEscape && byte < 0x20);
        if (cut) return "at byte " + std::to_string(at) + ": " + Printable(text.substr(began, at + 12 - began));
        switch (state) {
        case kText:
            began = at;
            if (byte == 0x1B) state = kEscape;
            if (byte >= 0xC0) state = kCharacter, continuations = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
            break;
        case kEscape: state = byte == '[' ? kControlSequence : kText; break;
        case kControlSequence:
            if (byte >= 0x40 && byte <= 0x7E) state = kText;
            break;
        case kCharacter:
            if (--continuations == 0) state = kText;
            break;
        }
    }
    return state == kText ? "" : "at the end: " + Printable(text.substr(began));
}

// The terminal is back in its own mode when the exit line comes, where it
// turns a newline into CR LF itself: the line must not end CR CR LF.
TEST(ExitLineBytes, EndWithOneCarriageReturnAndLineFeed) {
    struct Case {
        const char* name;
        const char* press;
        const char* ends;
    };
    const Case kCases[] = {{"key", "q", "made by ZYK\r\n"}, {"break", nullptr, "^C\r\n"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string text = PseudoTerminalRun(c.press);
        const std::string end = c.ends;
        ASSERT_GE(text.size(), end.size() + 1);
        EXPECT_EQ(text.substr(text.size() - end.size()), end);
        EXPECT_NE(text[text.size() - end.size() - 1], '\r');
        EXPECT_EQ(text.find("\r\r\n"), std::string::npos);
    }
}

// Read slowly, or not at all for longer than zyk waits, the terminal still
// ends with no sequence cut short, off the alternate screen, its cursor
// shown, and the exit line on a line of its own after that.
TEST(SlowTerminal, IsGivenBackWholeWithTheExitLine) {
    struct Case {
        const char* name;
        const char* press;
        Reader reader;
        const char* ends;
    };
    const Case kCases[] = {
        {"key, 10 KB/s", "q", {10000, false}, "made by ZYK\r\n"},
        {"key, 2 KB/s", "q", {2000, false}, "made by ZYK\r\n"},
        {"key, not read until the end", "q", {0, true}, "made by ZYK\r\n"},
        {"break, not read until the end", nullptr, {0, true}, "^C\r\n"},
        {"key, not read for 3 s before it and until the end", "q", {0, true, 3}, "made by ZYK\r\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string text = PseudoTerminalRun(c.press, c.reader);
        EXPECT_EQ(CutSequence(text), "");
        const std::string leave = "\x1b[?1049l", end = c.ends;
        const size_t left = text.rfind(leave);
        ASSERT_NE(left, std::string::npos) << "the alternate screen is never left";
        EXPECT_LT(text.rfind("\x1b[?1049h"), left);
        EXPECT_LT(text.rfind("\x1b[?25l"), text.rfind("\x1b[?25h")) << "the cursor stays hidden";
        EXPECT_EQ(Printable(text.substr(left + leave.size())), Printable(end));
    }
}

// After `su - user` in root's terminal the user may not open the terminal
// by its name, and after `su - user -c` there is no controlling terminal
// either: zyk runs there all the same. As root, whom the device's mode
// does not stop, zyk runs as another user.
TEST(ForeignTerminal, RunsWhereTheTerminalCannotBeOpenedByName) {
    struct Case {
        const char* name;
        std::vector<std::string> session;
    };
    const Case kCases[] = {{"su - user", {}}, {"su - user -c", {"setsid", "-w"}}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> before = {"sh", "-c", "chmod 0 \"$(tty)\" && exec \"$@\"", "sh"};
        before.insert(before.end(), c.session.begin(), c.session.end());
        if (geteuid() == 0)
            before.insert(before.end(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        const std::string text = PseudoTerminalRun("q", {}, before);
        const std::string end = "made by ZYK\r\n";
        ASSERT_GE(text.size(), end.size()) << text;
        EXPECT_EQ(text.substr(text.size() - end.size()), end) << text.substr(text.size() > 300 ? text.size() - 300 : 0);
    }
}

// A terminal gets the colours and the screens that the terminal database
// says it has: a VT100 no colours, no alternate screen and no cursor to
// hide; the Linux console the basic eight and a cursor to hide.
TEST(TerminalCapabilities, TheRunSendsOnlyWhatTheTerminalCanDo) {
    struct Case {
        const char* term;
        bool eight_colours, alternate_screen, cursor_hiding;
    };
    const Case kCases[] = {
        {"TERM=vt100", false, false, false},
        {"TERM=linux", true, false, true},
        {"TERM=xterm", true, true, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.term);
        const std::string text = PseudoTerminalRun("q", {}, {}, c.term);
        ASSERT_NE(text.find("made by ZYK"), std::string::npos);
        EXPECT_EQ(text.find("\x1b[38;"), std::string::npos) << "a 256- or 24-bit colour";
        EXPECT_EQ(text.find("\x1b[48;"), std::string::npos) << "a 256- or 24-bit background";
        bool basic = false;
        for (char n = '1'; n <= '7'; ++n) basic |= text.find(std::string("\x1b[3") + n + "m") != std::string::npos;
        EXPECT_EQ(basic, c.eight_colours);
        EXPECT_EQ(text.find("\x1b[?1049h") != std::string::npos, c.alternate_screen);
        EXPECT_EQ(text.find("\x1b[?25l") != std::string::npos, c.cursor_hiding);
        EXPECT_EQ(CutSequence(text), "");
    }
}

// ---- No terminal -----------------------------------------------------------------

TEST(NoTerminal, SaysWhyInOneLineAndExitsOne) {
    const Outcome result = test::Run({ZYK_BINARY, "--terminal"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("zyk: ", 0), 0u) << result.err;
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
}

}  // namespace
