// SIGINT and SIGTERM as the break key, as every display passes them on: in
// force from their installation until the process ends, and acted on by the
// program's next look at a break wherever they come.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <utility>

#include "platform/live_run/break_signals.h"
#include "platform/emulated/emulated_pc.h"
#include "platform/emulated/program_run.h"

namespace {

using host::Event;

std::string TextRow(int row) {
    std::string line;
    for (int column = 0; column < host::kTextColumns; ++column) line += char(host::TextCharacterAt(row, column));
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

struct Moment {
    const char* name;
    Event event;     // the signal comes right after this event...
    int occurrence;  // ...the n-th time (from 1)
    int code;
    const char* row0;
    const char* row1;
    bool text_mode;
};

// A key is waiting from the start, so the run is one frame long and ends.
const Moment kMoments[] = {
    // While running: the break's way, in graphics mode, the echo in the top
    // left of the picture.
    {"at the retrace", Event::kRetrace, 1, 255, nullptr, nullptr, false},
    // While ending: the TestBreak right after the keystroke's read, still in
    // graphics mode; later ones after the exit line, the echo on the next row.
    {"after the keystroke is read", Event::kKeystrokeRead, 1, 255, nullptr, nullptr, false},
    {"after the text mode is set", Event::kModeSet, 2, 255, "made by ZYK", "^C", true},
    {"after the exit line", Event::kConsoleLine, 1, 255, "made by ZYK", "^C", true},
};

void PrintTo(const Moment& m, std::ostream* out) { *out << m.name; }

class BreakSignalAt : public testing::TestWithParam<Moment> {};

TEST_P(BreakSignalAt, TakesTheWayOfABreakThen) {
    const Moment& m = GetParam();
    host::InstallBreakSignals();
    host::ProgramRun run;
    host::PushKeystroke('q', 0x10);
    int seen = 0;
    host::RunHooks hooks;
    hooks.on_event = [&](Event event) {
        if (event == m.event && ++seen == m.occurrence) {
            ASSERT_EQ(raise(m.event == Event::kRetrace ? SIGINT : SIGTERM), 0);
        }
        host::PassOnBreakSignal();
    };
    run.Hook(std::move(hooks));
    const uint8_t code = run.Run();
    EXPECT_EQ(code, m.code);
    EXPECT_EQ(host::IsTextMode(host::Pc().mode), m.text_mode);
    if (m.row0) {
        EXPECT_EQ(TextRow(0), m.row0);
        EXPECT_EQ(TextRow(1), m.row1);
        EXPECT_EQ(host::Pc().cursor_row, 2);
    } else {
        EXPECT_EQ(host::Pc().graphics_echo, "^C");
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, BreakSignalAt, testing::ValuesIn(kMoments),
                         [](const testing::TestParamInfo<Moment>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) name += *p == ' ' ? '_' : *p;
                             return name;
                         });

// Once the program has ended, a break changes nothing, and it does not end
// the process either: the display still has the terminal to give back.
TEST(BreakSignal, AfterTheRunChangesNothingAndKillsNothing) {
    host::InstallBreakSignals();
    host::ProgramRun run;
    host::PushKeystroke('q', 0x10);
    host::RunHooks hooks;
    hooks.on_event = [](Event) { host::PassOnBreakSignal(); };
    run.Hook(std::move(hooks));
    EXPECT_EQ(run.Run(), 0);
    ASSERT_EQ(raise(SIGTERM), 0);
    ASSERT_EQ(raise(SIGINT), 0);
    EXPECT_TRUE(host::TakeBreakSignal()) << "taken in, as a flag";
    EXPECT_FALSE(host::TakeBreakSignal()) << "two breaks before one look count as one";
    EXPECT_EQ(TextRow(0), "made by ZYK");
    EXPECT_EQ(TextRow(1), "");
}

}  // namespace
