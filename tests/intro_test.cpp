// The run as a whole: start-up, the frame loop, the exit on a keystroke and
// the break key, watched on the emulated PC.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/emulated/program_run.h"
#include "tests/support/test_runs.h"

namespace {

using test::kNoon;
using test::TextRow;

// A vector of the test's own, so that putting back the address found at the start can be told from
// putting back the BIOS's.
constexpr FarAddress kOriginalBreakVector = {0x1234, 0xC800};

// A text cell is two bytes, character and then attribute, hence the + 1: with 80 columns, row 12
// column 40 is cell 1000 and its attribute byte 2001. It writes where the cursor is now, so move
// the cursor or set the mode before calling it.
void SetStartAttribute(uint8_t attribute) {
    host::Pc().text[2 * (host::Pc().cursor_row * host::kTextColumns + host::Pc().cursor_column) + 1] = attribute;
}

bool SameAddress(FarAddress a, FarAddress b) { return a.offset == b.offset && a.segment == b.segment; }

// "made by ZYK" is 11 characters, each checked for its attribute; the twelfth compared is the
// blank after them. The cursor goes to the start of the next row, which as a cell number is 1 * 80
// + 0 = 80.
void ExpectExitLine(uint8_t attribute) {
    EXPECT_EQ(host::Pc().mode, 3);
    EXPECT_EQ(TextRow(0).substr(0, 12), "made by ZYK ");
    for (int column = 0; column < 11; ++column)
        EXPECT_EQ(host::TextAttributeAt(0, column), attribute) << "column " << column;
    EXPECT_EQ(host::Pc().cursor_row, 1);
    EXPECT_EQ(host::Pc().cursor_column, 0);
    EXPECT_EQ(host::Pc().hardware_cursor, 80);
}

// The break echo as the BIOS draws it in mode 13h: caret and C in the two
// top-left character cells, set bits in the attribute, clear bits black.
void ExpectGraphicsEcho(uint8_t colour) {
    const uint8_t* font = host::Pc().font;
    const uint8_t echo[2] = {'^', 'C'};
    for (int cell = 0; cell < 2; ++cell)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // The font has eight bytes a character, one a row, with the leftmost pixel in the
                // top bit: for x = 0 the shift is 7. Row 3 of '^', character 94, is byte 94 * 8 +
                // 3 = 755.
                const bool lit = (font[echo[cell] * 8 + y] >> (7 - x)) & 1;
                ASSERT_EQ(host::PixelAt(cell * 8 + x, y), lit ? colour : 0) << "x " << cell * 8 + x << " y " << y;
            }
}

TEST(Intro, TypedAheadKeyGivesOneFrameThenTheExitLine) {
    // Overwritten at each retrace. As there is just one, it ends up with the stores of the single
    // frame, drawn even though the key was waiting before the program began.
    uint64_t stores_at_retrace = 0;
    const uint8_t code = test::Run(
        kNoon, [&](uint64_t) { stores_at_retrace = host::Pc().framebuffer_stores; },
        [] { host::PushKeystroke('a', 0x1E); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(host::Pc().retraces, 1u);
    EXPECT_EQ(stores_at_retrace, 4096u + 8u);  // one emblem frame and one scroller column
    ExpectExitLine(0x07);
    EXPECT_EQ(host::Pc().queue_count, 0);
}

TEST(Intro, OnlyTheFirstOfSeveralKeysIsConsumed) {
    const uint8_t code = test::Run(kNoon, [](uint64_t frame) {
        if (frame != 3) return;
        host::PushKeystroke('x', 0x2D);
        host::PushKeystroke('y', 0x15);
        host::PushKeystroke('z', 0x2C);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(host::Pc().retraces, 3u);
    // The keys arrive together at the third retrace. One is read and two are left, with 'y' at the
    // head, as a DOS program leaves later keys to whatever runs next.
    ASSERT_EQ(host::Pc().queue_count, 2);
    EXPECT_EQ(host::Pc().queue[host::Pc().queue_head].character, 'y');
    ExpectExitLine(0x07);
}

// A character of 0 must not pass for "no key", so the extended keys are told by their scan codes.
// Ctrl+C here has to end with 0, where a break gives 255.
TEST(Intro, EveryKindOfKeystrokeEndsTheRunNormally) {
    const host::Keystroke kKeys[] = {
        {0x00, 0x48},  // Up arrow, an extended key
        {0x00, 0x3B},  // F1
        {0xE0, 0x4D},  // grey Right arrow as an enhanced keyboard gives it
        {0x03, 0x2E},  // Ctrl+C: an ordinary keystroke, not a break
        {0x1B, 0x01},  // Esc
        {0x0D, 0x1C},  // Enter
        {' ', 0x39},
    };
    for (const host::Keystroke key : kKeys) {
        SCOPED_TRACE(testing::Message() << "key " << int(key.character) << "/" << int(key.scan));
        const uint8_t code = test::Run(kNoon, [key](uint64_t frame) {
            if (frame == 2) host::PushKeystroke(key.character, key.scan);
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(host::Pc().retraces, 2u);
        ExpectExitLine(0x07);
    }
}

TEST(Intro, BreakDuringTheFrameLoopKeepsGraphicsAndEchoes) {
    uint64_t stores_at_break = 0;
    uint8_t ramp_top[3] = {};
    const uint8_t code = test::Run(kNoon, [&](uint64_t frame) {
        if (frame != 5) return;
        // Copied at the moment of the break, to compare with the palette after the run: a mode set
        // on the way out would have changed it.
        std::copy(host::Pc().dac[150], host::Pc().dac[150] + 3, ramp_top);
        stores_at_break = host::Pc().framebuffer_stores;
        host::PressCtrlBreak();
        host::PushKeystroke('q', 0x10);  // typed after the break: discarded
    });
    EXPECT_EQ(code, 255);
    EXPECT_EQ(host::Pc().mode, 0x13);
    EXPECT_EQ(host::Pc().retraces, 5u);
    // The echo's pixels are on the screen by now, yet the count has not moved: it follows the
    // program's own stores and not the BIOS's drawing.
    EXPECT_EQ(host::Pc().framebuffer_stores, stores_at_break) << "no frame after the break";
    // Both the break's own 0/0 keystroke and the 'q' are gone, unlike after an ordinary key, which
    // leaves later ones in the queue.
    EXPECT_EQ(host::Pc().queue_count, 0);
    ExpectGraphicsEcho(0x07);
    EXPECT_EQ(host::Pc().cursor_row, 1);
    EXPECT_EQ(host::Pc().cursor_column, 0);
    EXPECT_TRUE(std::equal(ramp_top, ramp_top + 3, host::Pc().dac[150])) << "the ramp palette stays";
    EXPECT_EQ(host::Pc().graphics_echo, "^C");
}

TEST(Intro, BreakAfterTheKeystrokeReadEchoesInGraphics) {
    // The break lands between ReadKeystroke and the TestBreak right after it,
    // before the return to text mode.
    host::ProgramRun run(kNoon);
    bool pressed = false;
    host::RunHooks hooks;
    // A frame hook comes at retraces and can't reach the gap between two steps of the exit, so
    // this test listens to events. The key goes in at the second retrace and the break follows as
    // soon as it is read.
    hooks.on_event = [&pressed](host::Event event) {
        if (event == host::Event::kRetrace && host::Pc().retraces == 2) host::PushKeystroke('a', 0x1E);
        // `pressed` keeps it to one break, however many keystrokes are read after the first.
        if (event == host::Event::kKeystrokeRead && !pressed) {
            pressed = true;
            host::PressCtrlBreak();
        }
    };
    run.Hook(std::move(hooks));
    EXPECT_EQ(run.Run(), 255);
    EXPECT_EQ(host::Pc().mode, 0x13);
    ExpectGraphicsEcho(0x07);
    EXPECT_EQ(host::Pc().queue_count, 0) << "the break's own 0/0 keystroke is discarded";
}

TEST(Intro, BreakWhileEndingFollowsTheExitLine) {
    // Breaks that land at each step of the exit sequence after the first
    // TestBreak: each is caught by the next TestBreak, below the exit line.
    const host::Event kWhen[] = {host::Event::kModeSet, host::Event::kConsoleLine};
    for (const host::Event when : kWhen) {
        SCOPED_TRACE(int(when));
        host::ProgramRun run(kNoon);
        // Goes in after the run is set up and before it starts, as the program takes its attribute
        // from under the cursor. 0x1E rather than the usual 0x07 shows that the echo uses it too.
        SetStartAttribute(0x1E);
        bool reading_done = false;
        host::RunHooks hooks;
        hooks.on_event = [&](host::Event event) {
            if (event == host::Event::kRetrace && host::Pc().retraces == 3) host::PushKeystroke('a', 0x1E);
            if (event == host::Event::kKeystrokeRead) reading_done = true;
            // Start-up sets a mode as well, so a mode set counts only once the key has been read
            // and the mode is 3. At kModeSet the exit line is still to come, yet the echo lands
            // below it, because the break is noticed at the next TestBreak.
            if (event == when && reading_done && host::Pc().mode == 3) host::PressCtrlBreak();
        };
        run.Hook(std::move(hooks));
        EXPECT_EQ(run.Run(), 255);
        EXPECT_EQ(host::Pc().mode, 3);
        EXPECT_EQ(TextRow(0).substr(0, 12), "made by ZYK ");
        EXPECT_EQ(TextRow(1).substr(0, 3), "^C ");
        EXPECT_EQ(host::TextAttributeAt(1, 0), 0x1E);
        EXPECT_EQ(host::TextAttributeAt(1, 1), 0x1E);
        EXPECT_EQ(host::Pc().cursor_row, 2);
        EXPECT_EQ(host::Pc().cursor_column, 0);
    }
}

// Both presses come at the same retrace, with no TestBreak between them. An echo for each would
// leave "^C^C".
TEST(Intro, TwoBreaksBeforeOneTestCountAsOne) {
    const uint8_t code = test::Run(kNoon, [](uint64_t frame) {
        if (frame != 4) return;
        host::PressCtrlBreak();
        host::PressCtrlBreak();
    });
    EXPECT_EQ(code, 255);
    EXPECT_EQ(host::Pc().graphics_echo, "^C");
}

TEST(Intro, BreakBeforeTheHandlerIsInstalledIsAPlainKeystroke) {
    // Pressed before the program starts, the break reaches the BIOS's own
    // handler; only its 0/0 keystroke remains, and that ends the run.
    const uint8_t code = test::Run(
        kNoon, [](uint64_t) {}, [] { host::PressCtrlBreak(); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(host::Pc().retraces, 1u);
    ExpectExitLine(0x07);
}

TEST(Intro, StartingModeDecidesWhetherTextModeIsSetFirst) {
    struct Case {
        uint8_t mode;
        bool passes_through_text;
    };
    // 0 to 3 and 7 are text modes and go straight to 0x13. The others are graphics modes, 0x13
    // itself included, and pass through mode 3 first.
    const Case kCases[] = {{0, false}, {1, false}, {2, false},   {3, false},   {7, false},
                           {4, true},  {6, true},  {0x0D, true}, {0x12, true}, {0x13, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode));
        std::vector<uint8_t> modes;
        host::ProgramRun run(kNoon);
        // The order matters: the mode is set before the hook is in place, so it is not recorded in
        // `modes`, and before the attribute is written, so it does not clear it.
        SetVideoMode(c.mode);
        SetStartAttribute(0x4E);  // taken unless a mode set clears the screen first
        host::RunHooks hooks;
        hooks.on_event = [&](host::Event event) {
            if (event == host::Event::kModeSet) modes.push_back(host::Pc().mode);
            if (event == host::Event::kRetrace) host::PushKeystroke('a', 0x1E);
        };
        run.Hook(std::move(hooks));
        EXPECT_EQ(run.Run(), 0);
        const std::vector<uint8_t> expected =
            c.passes_through_text ? std::vector<uint8_t>{3, 0x13, 3} : std::vector<uint8_t>{0x13, 3};
        EXPECT_EQ(modes, expected);
        // From a graphics mode the set to mode 3 clears the screen to 0x07 before the attribute is
        // read; from a text mode the 0x4E under the cursor is still there to be taken.
        ExpectExitLine(c.passes_through_text ? 0x07 : 0x4E);
    }
}

TEST(Intro, StartAttributeIsTakenWithoutBlinkWhereverTheCursorIs) {
    struct Case {
        uint8_t row, column, attribute, expected;
    };
    // The top bit of an attribute is blink and is dropped: 0x9E & 0x7F = 0x1E and 0xF0 & 0x7F =
    // 0x70. The corners of the screen check that the cell is worked out from both row and column.
    const Case kCases[] = {
        {0, 0, 0x9E, 0x1E},    // blinking yellow on blue
        {12, 40, 0x2F, 0x2F},  // white on green, cursor mid-screen
        {24, 79, 0xF0, 0x70},  // blinking black on grey at the last cell
        {5, 3, 0x00, 0x00},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "attribute " << int(c.attribute));
        const uint8_t code = test::Run(
            kNoon, [](uint64_t) { host::PushKeystroke('a', 0x1E); },
            [c] {
                // The cursor moves first, since SetStartAttribute writes at the cursor.
                SetCursor(c.row, c.column);
                SetStartAttribute(c.attribute);
            });
        EXPECT_EQ(code, 0);
        ExpectExitLine(c.expected);
    }
}

TEST(Intro, BreakKeyVectorIsOursDuringTheRunAndRestoredOnEveryPath) {
    for (const bool by_break : {false, true}) {
        SCOPED_TRACE(by_break ? "break" : "keystroke");
        bool ours_while_running = false;
        const uint8_t code = test::Run(
            kNoon,
            [&](uint64_t frame) {
                // Looked at again in each frame, so what remains is the answer for the last frame
                // before the exit.
                ours_while_running = SameAddress(host::Pc().vectors[0x1B], host::kProgramBreakHandler);
                // The cast to void gives both arms of the ?: the same type.
                if (frame == 2) by_break ? host::PressCtrlBreak() : void(host::PushKeystroke('a', 0x1E));
            },
            [] { host::Pc().vectors[0x1B] = kOriginalBreakVector; });
        EXPECT_EQ(code, by_break ? 255 : 0);
        EXPECT_TRUE(ours_while_running);
        EXPECT_TRUE(SameAddress(host::Pc().vectors[0x1B], kOriginalBreakVector));
        // The other 255 vectors still lead to the BIOS's, so the program has changed none but the
        // break key's.
        for (int v = 0; v < 256; ++v)
            if (v != 0x1B) {
                EXPECT_TRUE(SameAddress(host::Pc().vectors[v], host::kBiosIret)) << "vector " << v;
            }
    }
}

TEST(Intro, NothingGoesToStandardOutput) {
    // Empties the buffer first, or text printed by earlier tests would land in the file and be
    // counted. The flush after the run does the opposite: it brings the run's own buffered text
    // into the file before descriptor 1 is put back.
    std::fflush(stdout);
    char path[] = "/tmp/zyk-stdout-XXXXXX";
    const int capture = mkstemp(path);
    ASSERT_GE(capture, 0);
    const int saved = dup(1);
    // Swaps the descriptor and not the stream, so that direct writes to descriptor 1 are caught as
    // well as printf.
    dup2(capture, 1);
    const uint8_t code = test::RunFrames(kNoon, 3);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    // The offset of the file's end is the number of bytes written. Standard output is already
    // restored, so a failed check below can be seen.
    const off_t size = lseek(capture, 0, SEEK_END);
    close(capture);
    unlink(path);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(size, 0);
    ExpectExitLine(0x07);
}

TEST(Intro, EveryRunStartsFromZeroedState) {
    // Left-over state from an earlier run must not show: the host runs the
    // intro many times in one process.
    auto capture_frame_40 = [](std::function<void()> before_run) {
        std::vector<uint8_t> picture;
        test::Run(
            kNoon,
            [&picture](uint64_t frame) {
                if (frame != 40) return;
                // 320 * 200 = 64000 bytes, one a pixel, copied inside the hook because the key
                // pushed next takes the screen back to text mode.
                picture.assign(host::Pc().plane, host::Pc().plane + 64000);
                host::PushKeystroke('a', 0x1E);
            },
            before_run);
        return picture;
    };
    const std::vector<uint8_t> clean = capture_frame_40(nullptr);
    // The garbage goes into the program's own globals just before it starts, and each value would
    // show if it were kept: in the picture, in the scroller's place, or as a break nobody pressed.
    const std::vector<uint8_t> after_garbage = capture_frame_40([] {
        ScrollBit = 5;
        ScrollCharIndex = 9;
        RowPhase[0] = 77;
        WaveTable[3] = 9;
        BreakRequested = 1;
        ConsoleAttribute = 0x55;
    });
    EXPECT_EQ(clean, after_garbage);
    // The garbage had put these at 9 and 5. After 40 columns, five characters of eight, 6 and 0
    // show that both began afresh.
    EXPECT_EQ(ScrollCharIndex, 6);  // frame t feeds glyph column t of the text
    EXPECT_EQ(ScrollBit, 0);
}

}  // namespace
