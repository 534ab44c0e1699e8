// The emulated PC's services, each against what the program relies on.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>

#include "platform/emulated/emulated_pc.h"
#include "platform/emulated/program_run.h"
#include "tests/support/test_runs.h"

namespace {

TEST(VideoModes, GraphicsModeClearsHomesAndLoadsTheDefaultPalette) {
    host::PowerOn();
    // The plane is dirtied and the cursor moved off home first, so that the zeros expected below
    // have to come from the mode set.
    host::Pc().plane[12345] = 7;
    SetCursor(5, 6);
    SetVideoMode(0x13);
    EXPECT_EQ(ReadVideoMode(), 0x13);
    for (int k = 0; k < 64000; ++k) ASSERT_EQ(host::Pc().plane[k], 0);
    EXPECT_EQ(ReadCursor(), 0);
    struct Entry {
        int index;
        uint8_t r, g, b;
    };
    // Spot checks across the default palette's parts: CGA colours, grey
    // ramp, the three hue wheels and the black tail.
    const Entry kEntries[] = {
        {0, 0, 0, 0},      {1, 0, 0, 42},     {6, 42, 21, 0},    {7, 42, 42, 42},   {8, 21, 21, 21}, {14, 63, 63, 21},
        {15, 63, 63, 63},  {16, 0, 0, 0},     {23, 24, 24, 24},  {31, 63, 63, 63},  {32, 0, 0, 63},  {36, 63, 0, 63},
        {40, 63, 0, 0},    {44, 63, 63, 0},   {48, 0, 63, 0},    {52, 0, 63, 63},   {55, 0, 16, 63}, {56, 31, 31, 63},
        {80, 45, 45, 63},  {104, 0, 0, 28},   {128, 14, 14, 28}, {152, 20, 20, 28}, {176, 0, 0, 16}, {200, 8, 8, 16},
        {224, 11, 11, 16}, {247, 11, 12, 16}, {248, 0, 0, 0},    {255, 0, 0, 0},
    };
    for (const Entry& e : kEntries) {
        EXPECT_EQ(host::Pc().dac[e.index][0], e.r) << "entry " << e.index;
        EXPECT_EQ(host::Pc().dac[e.index][1], e.g) << "entry " << e.index;
        EXPECT_EQ(host::Pc().dac[e.index][2], e.b) << "entry " << e.index;
    }
}

TEST(VideoModes, TextModeBringsBackTheTextColours) {
    host::PowerOn();
    SetVideoMode(0x13);
    for (int i = 0; i < 256; ++i) SetDacEntry(uint8_t(i), 63, 0, 63);
    SetVideoMode(3);
    uint8_t text[256][3] = {};
    host::LoadTextPalette(text);
    for (int i = 0; i < 256; ++i) {
        // Only the first 64 entries are reloaded: entry 63 must equal text[63], while entry 64
        // must still hold the 63, 0, 63 written above.
        const uint8_t expected[3] = {i < 64 ? text[i][0] : uint8_t(63), i < 64 ? text[i][1] : uint8_t(0),
                                     i < 64 ? text[i][2] : uint8_t(63)};
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(host::Pc().dac[i][c], expected[c]) << "entry " << i << (i < 64 ? " is reloaded" : " is left");
    }
    // The attribute colours through the attribute palette: brown and bright white.
    EXPECT_EQ(host::Pc().dac[host::TextColourEntry(6)][1], 21);
    EXPECT_EQ(host::Pc().dac[host::TextColourEntry(15)][0], 63);
    EXPECT_EQ(host::TextCharacterAt(24, 79), ' ');
    EXPECT_EQ(host::TextAttributeAt(24, 79), 0x07);
}

TEST(Dac, IndexThenThreeComponentsAutoIncrement) {
    host::PowerOn();
    host::OutPort(0x3C8, 254);
    // Three bytes fill an entry: 1, 2, 3 go to 254, then 4, 5, 6 to 255, then 7, 8, 0xFF to entry
    // 0, where 0xFF keeps its low six bits, 63.
    const uint8_t kWrites[] = {1, 2, 3, 4, 5, 6, 7, 8, 0xFF};
    for (uint8_t v : kWrites) host::OutPort(0x3C9, v);
    EXPECT_EQ(host::Pc().dac[254][0], 1);
    EXPECT_EQ(host::Pc().dac[255][2], 6);
    EXPECT_EQ(host::Pc().dac[0][0], 7) << "the index wraps after entry 255";
    EXPECT_EQ(host::Pc().dac[0][2], 63) << "components are 6 bits";
    // Reading has its own index port. The fourth read runs past the end of entry 255 and gives 7,
    // the first component of entry 0.
    host::OutPort(0x3C7, 255);
    EXPECT_EQ(host::InPort(0x3C9), 4);
    EXPECT_EQ(host::InPort(0x3C9), 5);
    EXPECT_EQ(host::InPort(0x3C9), 6);
    EXPECT_EQ(host::InPort(0x3C9), 7);
}

TEST(Keyboard, QueueHoldsFifteenInOrderAndDropsTheRest) {
    host::PowerOn();
    EXPECT_FALSE(KeyWaiting());
    for (int k = 0; k < 15; ++k) EXPECT_TRUE(host::PushKeystroke(uint8_t('a' + k), uint8_t(k)));
    // The sixteenth key is refused, and the reads below show that it displaced none of the
    // fifteen.
    EXPECT_FALSE(host::PushKeystroke('z', 0x2C));
    for (int k = 0; k < 15; ++k) {
        ASSERT_TRUE(KeyWaiting());
        EXPECT_TRUE(KeyWaiting()) << "testing leaves the key queued";
        // The scan code is the high byte and the character the low one: k = 1 must read as 0x0162.
        EXPECT_EQ(ReadKeystroke(), uint16_t(k << 8 | ('a' + k)));
    }
    EXPECT_FALSE(KeyWaiting());
}

TEST(Keyboard, CtrlBreakEmptiesTheQueueCallsTheHandlerAndQueuesZero) {
    // The first pass leaves vector 0x1B as power-on set it, the second points it at the program's
    // handler. The queue must end up the same in both; only BreakRequested differs.
    for (const bool ours : {false, true}) {
        host::PowerOn();
        if (ours) SetVector(0x1B, BreakKeyHandler());
        BreakRequested = 0;
        host::PushKeystroke('a', 0x1E);
        host::PushKeystroke('b', 0x30);
        host::PressCtrlBreak();
        EXPECT_EQ(BreakRequested, ours ? 1 : 0);
        ASSERT_TRUE(KeyWaiting());
        EXPECT_EQ(ReadKeystroke(), 0);
        EXPECT_FALSE(KeyWaiting());
    }
    // BreakRequested is a global that the second pass sets to 1, so it is cleared for whichever
    // test runs next in this process.
    BreakRequested = 0;
}

TEST(VideoBios, WriteCharacterDrawsTheGlyphInGraphicsAndACellInText) {
    host::PowerOn();
    SetVideoMode(0x13);
    // Row 2, column 3 of 8 by 8 cells starts at pixel x 24, y 16, which is plane offset 16 * 320 +
    // 24 = 5144.
    host::Pc().plane[2 * 8 * 320 + 3 * 8] = 99;  // under the cell, cleared by the glyph's background
    SetCursor(2, 3);
    WriteCharacter('A', 0x2A);
    EXPECT_EQ(ReadCursor(), 0x0203) << "the cursor does not move";
    int lit = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // A glyph is eight bytes, one for each row from the top, with the leftmost pixel in
            // bit 7.
            const bool set = (host::HostRomFont['A' * 8 + y] >> (7 - x)) & 1;
            ASSERT_EQ(host::PixelAt(24 + x, 16 + y), set ? 0x2A : 0);
            lit += set;
        }
    // With a blank glyph the loop above would pass on an empty cell, so at least one pixel has to
    // be lit.
    EXPECT_GT(lit, 0);
    SetVideoMode(3);
    SetCursor(4, 70);
    WriteCharacter('Q', 0x1F);
    EXPECT_EQ(host::TextCharacterAt(4, 70), 'Q');
    EXPECT_EQ(host::TextAttributeAt(4, 70), 0x1F);
}

TEST(Console, LineGoesToTheCursorAndTheCursorToTheNextLine) {
    // The first byte is the length, so three characters are written and the 3 itself must not
    // appear.
    const uint8_t kText[] = {3, 'a', 'b', 'c'};
    host::PowerOn();
    ConsoleAttribute = 0x1E;
    SetCursor(7, 10);
    WriteConsoleLine(kText);
    EXPECT_EQ(test::TextRow(7).substr(10, 4), "abc ");
    EXPECT_EQ(host::TextAttributeAt(7, 12), 0x1E);
    EXPECT_EQ(ReadCursor(), 0x0800);
    // The hardware cursor is a cell offset, not a row and column pair: row 8, column 0 is 640.
    EXPECT_EQ(host::Pc().hardware_cursor, 8 * 80);
    // On the last row the screen scrolls up, as the BIOS's line feed does.
    SetCursor(24, 0);
    WriteConsoleLine(kText);
    // The line written on row 24 is now on row 23, and the earlier one has gone from row 7 to row
    // 6.
    EXPECT_EQ(test::TextRow(23).substr(0, 4), "abc ");
    EXPECT_EQ(test::TextRow(6).substr(10, 4), "abc ");
    EXPECT_EQ(ReadCursor(), 0x1800);
}

TEST(Clock, StartsAtTheGivenTimeAndFollowsTheRetraces) {
    host::PowerOn({23, 59, 59, 50});
    ClockTime now = ReadClock();
    EXPECT_EQ(now.hour, 23);
    EXPECT_EQ(now.hundredths, 50);
    // At about 70 retraces a second, 71 of them take 1.01 seconds, which carries 23:59:59.50 to
    // 00:00:00.51.
    for (int k = 0; k < 71; ++k) WaitForRetrace();  // a little over a second
    now = ReadClock();
    EXPECT_EQ(now.hour, 0) << "midnight wraps";
    EXPECT_EQ(now.minute, 0);
    EXPECT_EQ(now.second, 0);
    EXPECT_EQ(now.hundredths, 51);
}

// ---- A run and its hooks ----------------------------------------------------

// However a run ends, the machine keeps none of its hooks: each held a
// token, and the machine holds no copy of any of them afterwards.
TEST(ProgramRun, TakesItsHooksOffHoweverItEnds) {
    struct Case {
        const char* name;
        void (*end)(host::ProgramRun* run);
        bool throws;
    };
    const Case kCases[] = {
        {"TheProgramEnds", [](host::ProgramRun* run) { EXPECT_EQ(run->Run(), 0); }, false},
        {"AnEarlyReturn", [](host::ProgramRun*) {}, false},
        {"AnExceptionBeforeTheRun", [](host::ProgramRun*) { throw std::runtime_error("before"); }, true},
        {"AnExceptionFromAHook", [](host::ProgramRun* run) { run->Run(); }, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each hook captures this token by value, so its use count tells how many copies of the
        // hooks are alive.
        const auto token = std::make_shared<int>(0);
        bool threw = false;
        try {
            host::RunHooks hooks;
            hooks.on_event = [token, &c](host::Event event) {
                // Acts on the third retrace only: a throwing case throws from inside the run, the
                // others queue Escape, on which the program ends with code 0.
                if (event != host::Event::kRetrace || host::Pc().retraces != 3) return;
                if (c.throws) throw std::runtime_error("from a hook");
                host::PushKeystroke(0x1B, 0x01);
            };
            hooks.on_wait_for_key = [token] {};
            hooks.on_store = [token](uint16_t, uint8_t) {};
            // The run lives inside the try block, so its destructor has finished, by normal exit
            // or by unwinding, before the checks after the catch.
            host::ProgramRun run(test::kNoon, std::move(hooks));
            // One count is the token here and three are the hooks. Hooks copied instead of moved
            // would push it higher.
            EXPECT_EQ(token.use_count(), 4);
            c.end(&run);
        } catch (const std::runtime_error&) {
            threw = true;
        }
        EXPECT_EQ(threw, c.throws);
        EXPECT_FALSE(host::Pc().on_event);
        EXPECT_FALSE(host::Pc().on_wait_for_key);
        EXPECT_FALSE(host::Pc().on_store);
        EXPECT_EQ(token.use_count(), 1) << "a hook kept on the machine";
    }
}

// Hooks given after power-on take the place of those given with it, and a
// run after one that an exception left goes as any other.
TEST(ProgramRun, LaterHooksReplaceTheFirstAndARunAfterAnExceptionGoesOn) {
    {
        host::RunHooks first;
        first.on_event = [](host::Event) { throw std::runtime_error("stop"); };
        host::ProgramRun run(test::kNoon, std::move(first));
        EXPECT_THROW(run.Run(), std::runtime_error);
    }
    int events = 0;
    host::RunHooks first, second;
    first.on_event = [](host::Event) { ADD_FAILURE() << "the first hooks were called"; };
    second.on_event = [&events](host::Event event) {
        ++events;
        if (event == host::Event::kRetrace && host::Pc().retraces == 5) host::PushKeystroke(0x1B, 0x01);
    };
    host::ProgramRun run(test::kNoon, std::move(first));
    run.Hook(std::move(second));
    EXPECT_EQ(run.Run(), 0);
    EXPECT_GT(events, 5);
    EXPECT_FALSE(host::Pc().on_event);
}

// The program's end is a jump back into the run it ended; with no run, an
// exception having left the last, it is a fault that says so.
TEST(ProgramRunDeathTest, EndProcessAfterARunAnExceptionLeftIsNoJump) {
    // The threadsafe style starts the test binary afresh and runs this test again up to the death
    // statement, so the child process goes through the abandoned run as well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    {
        host::RunHooks hooks;
        hooks.on_event = [](host::Event) { throw std::runtime_error("stop"); };
        host::ProgramRun run(test::kNoon, std::move(hooks));
        EXPECT_THROW(run.Run(), std::runtime_error);
    }
    // The message is matched against the child's standard error, so a crash without this text
    // fails the test too.
    EXPECT_DEATH(EndProcess(0), "EndProcess outside a run");
}

}  // namespace
