// ZYK.COM on DOSBox's PC, and the emulated PC checked against it.
//
// Every test runs one headless DOSBox session (dosbox_run.h): the helpers
// (helpers/) prepare the machine, queue keystrokes or press Ctrl+Break at a
// timer tick, and dump the screen, plane, DAC, font and BIOS data afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "effects/effects.h"
#include "platform/emulated/emulated_pc.h"
#include "platform/emulated/program_run.h"
#include "harness/dosbox/dosbox_run.h"
#include "harness/dosbox/host_match.h"

namespace {

using dosbox::Bytes;
using dosbox::Dump;

// A DOSBox session as these tests use it: its folder kept for a look when
// the test has failed, and a dump with a file missing or short fails it.
class Session : public dosbox::Session {
public:
    using dosbox::Session::Session;
    ~Session() {
        if (testing::Test::HasFailure()) Keep();
    }
    Dump ReadDump() const {
        const Dump dump = dosbox::Session::ReadDump();
        for (const std::string& fault : dump.faults) ADD_FAILURE() << fault;
        return dump;
    }
};

constexpr int kScreenCells = 80 * 25;
constexpr uint8_t kTypedKeys[2][2] = {{'x', 0x2D}, {'s', 0x1F}};  // character, scan code
const char kTypeAhead[] = "KEYS 2D78 1F73";
// Ctrl+Break after ten timer ticks (about half a second, well inside the
// frame loop), then two more keystrokes that the intro must throw away.
const char kBreakLater[] = "BRKTSR A 1E61 3062";
const char kMadeBy[] = "made by ZYK";
// Leaves FFh in the memory where ZYK.COM's zeroed data will be, so a start-up
// that does not clear it shows.
const char kDirtyMemory[] = "SETUP F FF";

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// Lines for SETUP.COM: a starting attribute under the cursor, then a
// starting video mode (0 leaves either as DOSBox has it).
std::vector<std::string> StartLines(uint8_t attribute, uint8_t mode) {
    std::vector<std::string> lines;
    if (attribute) lines.push_back("SETUP A " + Hex(attribute));
    if (mode) lines.push_back("SETUP M " + Hex(mode));
    return lines;
}

// A session's DOSBox must have run to its end, and the intro with it.
#define ASSERT_RAN(session)                                                                                        \
    do {                                                                                                           \
        ASSERT_EQ((session).error(), "");                                                                          \
        ASSERT_TRUE((session).Has("CODE.TXT")) << "the batch did not get past ZYK.COM; log:\n" << (session).Log(); \
    } while (0)

void ExpectVectorKept(const Session& session) {
    const Bytes before = session.File("BEFORE.VEC"), after = session.File("AFTER.VEC");
    ASSERT_EQ(before.size(), 4u);
    EXPECT_EQ(after, before) << "vector 1Bh after the run differs from before it";
}

std::vector<uint16_t> BiosQueue(const Bytes& bios) {
    auto word = [&bios](int offset) { return uint16_t(bios[offset] | bios[offset + 1] << 8); };
    const uint16_t start = word(0x80), end = word(0x82);
    std::vector<uint16_t> keys;
    for (uint16_t at = word(0x1A); at != word(0x1C) && keys.size() < 32; at = uint16_t(at + 2 >= end ? start : at + 2))
        keys.push_back(word(at));
    return keys;
}

// The DAC entries first..last in which the emulated PC's and DOSBox's
// differ, one a line; empty when they agree.
std::string DacDifferences(const uint8_t (*emulated)[3], const Bytes& dos, int first, int last) {
    std::ostringstream out;
    for (int entry = first; entry <= last; ++entry) {
        const uint8_t* d = &dos[3 * entry];
        if (std::memcmp(d, emulated[entry], 3) == 0) continue;
        out << "  entry " << entry << ": DOSBox " << int(d[0]) << "," << int(d[1]) << "," << int(d[2]) << "  emulated "
            << int(emulated[entry][0]) << "," << int(emulated[entry][1]) << "," << int(emulated[entry][2]) << "\n";
    }
    return out.str();
}

bool GlyphBit(const Bytes& font, uint8_t character, int row, int column) {
    return (font[character * 8 + row] >> (7 - column)) & 1;
}

// ---- A typed-ahead key: one frame, then the exit line -------------------------

struct TypedAheadCase {
    const char* name;
    uint8_t start_attribute;  // 0: DOSBox's own (light grey)
    uint8_t start_mode;       // 0: DOSBox's own (80x25 text)
    bool redirected;          // ZYK.COM > OUT.TXT
    uint8_t line_attribute;
};

void PrintTo(const TypedAheadCase& c, std::ostream* out) { *out << c.name; }

class TypedAhead : public testing::TestWithParam<TypedAheadCase> {};

TEST_P(TypedAhead, EndsWithCodeZeroAndTheExitLineInTheStartingAttribute) {
    const TypedAheadCase& c = GetParam();
    Session session(std::vector<std::string>{"VECTOR BEFORE.VEC", kDirtyMemory} +
                    StartLines(c.start_attribute, c.start_mode) +
                    std::vector<std::string>{kTypeAhead, c.redirected ? "ZYK.COM > OUT.TXT" : "ZYK.COM"} +
                    dosbox::RecordExitCode("CODE.TXT") + std::vector<std::string>{"DUMP", "VECTOR AFTER.VEC"});
    ASSERT_RAN(session);
    EXPECT_EQ(dosbox::RecordedExitCode(session, "CODE.TXT"), 0);
    const Dump dump = session.ReadDump();
    EXPECT_EQ(dump.mode, 0x03);
    EXPECT_EQ(dump.columns, 80);

    // The fresh text screen holds the exit line and nothing else.
    for (int cell = 0; cell < kScreenCells; ++cell) {
        const bool in_line = cell < int(std::strlen(kMadeBy));
        ASSERT_EQ(dump.screen[2 * cell], in_line ? uint8_t(kMadeBy[cell]) : ' ') << "cell " << cell;
        ASSERT_EQ(dump.screen[2 * cell + 1], in_line ? c.line_attribute : 0x07) << "cell " << cell;
    }
    EXPECT_EQ(dump.cursor_row, 1);
    EXPECT_EQ(dump.cursor_column, 0);
    EXPECT_EQ(dump.hardware_cursor, 80) << "the hardware cursor stays where the BIOS put it";
    // Only the first of the two keys typed ahead is read.
    EXPECT_EQ(BiosQueue(dump.bios), (std::vector<uint16_t>{0x1F73}));
    EXPECT_TRUE(dump.key_waiting);
    ExpectVectorKept(session);
    if (c.redirected) {
        ASSERT_TRUE(session.Has("OUT.TXT"));
        EXPECT_EQ(session.File("OUT.TXT").size(), 0u) << "the exit line went through DOS standard output";
    }

    // The emulated PC, started the same way, ends with the same text screen,
    // cursor and DAC.
    host::ProgramRun run({12, 0, 0, 0});
    host::Machine& pc = host::Pc();
    if (c.start_attribute) pc.text[1] = c.start_attribute;  // the cursor is at 0,0
    if (c.start_mode) pc.mode = c.start_mode;
    for (const auto& key : kTypedKeys) host::PushKeystroke(key[0], key[1]);
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(Bytes(pc.text, pc.text + sizeof pc.text), dump.screen) << "emulated text screen";
    EXPECT_EQ(pc.cursor_row, dump.cursor_row);
    EXPECT_EQ(pc.cursor_column, dump.cursor_column);
    EXPECT_EQ(pc.hardware_cursor, dump.hardware_cursor);
    EXPECT_EQ(pc.queue_count, int(BiosQueue(dump.bios).size()));
    // The 64 colours the text attributes can show, reloaded by the mode
    // set, and the mode-13h defaults above the ramp, which it leaves (the
    // ramp itself is in the run's own tint).
    EXPECT_EQ(DacDifferences(pc.dac, dump.dac, 0, 63), "") << "text-mode DAC";
    EXPECT_EQ(DacDifferences(pc.dac, dump.dac, 151, 255), "") << "entries the text mode set leaves";
}

INSTANTIATE_TEST_SUITE_P(Dos, TypedAhead,
                         testing::Values(TypedAheadCase{"DosBoxAttribute", 0, 0, false, 0x07},
                                         TypedAheadCase{"ColouredAttribute", 0x1E, 0, false, 0x1E},
                                         TypedAheadCase{"BlinkingAttributeLosesTheBlink", 0x9E, 0, false, 0x1E},
                                         TypedAheadCase{"StartedInMode13hTakesLightGrey", 0x1E, 0x13, false, 0x07},
                                         TypedAheadCase{"OutputRedirected", 0x4F, 0, true, 0x4F}),
                         [](const testing::TestParamInfo<TypedAheadCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- Ctrl+Break in the frame loop ---------------------------------------------------

std::vector<std::string> BreakBatch(uint8_t start_attribute) {
    return std::vector<std::string>{"VECTOR BEFORE.VEC"} + StartLines(start_attribute, 0) +
           std::vector<std::string>{kBreakLater, kDirtyMemory, "ZYK.COM"} + dosbox::RecordExitCode("CODE.TXT") +
           std::vector<std::string>{"DUMP", "VECTOR AFTER.VEC"};
}

struct BreakCase {
    const char* name;
    uint8_t start_attribute;
    uint8_t echo_colour;
};

void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.name; }

class CtrlBreak : public testing::TestWithParam<BreakCase> {};

TEST_P(CtrlBreak, EndsWithCode255InMode13hWithTheEchoTopLeft) {
    const BreakCase& c = GetParam();
    Session session(BreakBatch(c.start_attribute));
    ASSERT_RAN(session);
    EXPECT_EQ(dosbox::RecordedExitCode(session, "CODE.TXT"), 255);
    const Dump dump = session.ReadDump();
    EXPECT_EQ(dump.mode, 0x13);

    // ^ and C as 8x8 glyphs of the ROM font, set bits in the console colour,
    // clear bits black; the rest of the top character row stays black.
    const uint8_t echo[2] = {'^', 'C'};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool lit = x < 16 && GlyphBit(dump.font, echo[x / 8], y, x % 8);
            ASSERT_EQ(dump.plane[y * 320 + x], lit ? c.echo_colour : 0) << "x " << x << " y " << y;
        }
    EXPECT_EQ(dump.cursor_row, 1) << "the echo ends with a line end";
    EXPECT_EQ(dump.cursor_column, 0);
    // The frame loop ran: the emblem and the scroller are on the plane.
    int lit_pixels = 0;
    for (int offset = 8 * 320; offset < 64000; ++offset) lit_pixels += dump.plane[offset] != 0;
    EXPECT_GT(lit_pixels, 1000);
    // The handler was called with the BIOS's DS and changed no register.
    EXPECT_EQ(dump.bios[0xF0], 'B') << "the break helper did not break";
    EXPECT_EQ(dump.bios[0xF1], 0) << "register slots the INT 1Bh handler changed";
    // The keystrokes that came after the break are gone.
    EXPECT_EQ(BiosQueue(dump.bios), std::vector<uint16_t>{});
    EXPECT_FALSE(dump.key_waiting);
    ExpectVectorKept(session);
}

INSTANTIATE_TEST_SUITE_P(Dos, CtrlBreak,
                         testing::Values(BreakCase{"DosBoxAttribute", 0, 0x07},
                                         BreakCase{"BlinkingAttributeLosesTheBlink", 0xCA, 0x4A}),
                         [](const testing::TestParamInfo<BreakCase>& info) { return std::string(info.param.name); });

// The break helper itself, without the intro: the queue emptied, then 0000h
// and the later keys, in that order.
TEST(BreakHelper, EmptiesTheQueueThenQueuesZeroAndTheLaterKeys) {
    Session session({"KEYS 2D78 1F73", "BRKTSR 2 1E61 3062", "SETUP W 6", "DUMP"});
    ASSERT_EQ(session.error(), "");
    const Dump dump = session.ReadDump();
    EXPECT_EQ(BiosQueue(dump.bios), (std::vector<uint16_t>{0x0000, 0x1E61, 0x3062}));
    EXPECT_EQ(dump.bios[0xF0], 'B');
}

// ---- The cross-check: DOSBox's plane and DAC against the emulated PC's ----------------

constexpr uint64_t kMostFrames = 5000;

class CrossCheck : public testing::Test {
protected:
    static void SetUpTestSuite() {
        session_ = new Session(BreakBatch(0));
        if (session_->error().empty() && session_->Has("CODE.TXT")) dump_ = new Dump(session_->ReadDump());
    }
    static void TearDownTestSuite() {
        delete dump_;
        delete session_;
        dump_ = nullptr;
        session_ = nullptr;
    }
    void SetUp() override {
        ASSERT_RAN(*session_);
        ASSERT_NE(dump_, nullptr);
        ASSERT_EQ(dosbox::RecordedExitCode(*session_, "CODE.TXT"), 255);
    }
    void TearDown() override {
        if (HasFailure()) session_->Keep();
    }

    static Session* session_;
    static Dump* dump_;
};

Session* CrossCheck::session_ = nullptr;
Dump* CrossCheck::dump_ = nullptr;

TEST_F(CrossCheck, RampTopIsOneOfTheSevenTints) {
    for (int k = 0; k < 3; ++k) {
        const uint8_t v = dump_->dac[3 * 150 + k];
        EXPECT_TRUE(v == 0 || v == 63) << "component " << k << " is " << int(v);
    }
    EXPECT_NE(dump_->dac[3 * 150] | dump_->dac[3 * 150 + 1] | dump_->dac[3 * 150 + 2], 0);
}

// Entries 151..255 are the VGA's mode-13h default palette, which the ramp
// leaves alone: the emulated PC's generator must give the same.
TEST_F(CrossCheck, DefaultGraphicsPaletteAboveTheRampMatches) {
    uint8_t dac[256][3];
    host::LoadGraphicsPalette(dac);
    EXPECT_EQ(DacDifferences(dac, dump_->dac, 151, 255), "") << "default palette entries that differ";
}

// The plane after the break equals the emulated PC's after the same number
// of frames, for a clock that gives the same tint and message. The message
// is not in the dump: each of the four is tried, and exactly one must fit.
TEST_F(CrossCheck, PlaneAndDacMatchTheEmulatedPcAtTheSameFrame) {
    const dosbox::TintClocks clocks = dosbox::ClocksForTint(dump_->dac);
    for (int m = 0; m < 4; ++m) ASSERT_TRUE(clocks.found[m]) << "no clock value gives this tint with message " << m;

    // Search the frame: the plane below the echo's character row equals
    // DOSBox's; Ctrl+Break is pressed right there, as the TSR did.
    const dosbox::HostMatch match = dosbox::MatchOnEmulatedPc(*dump_, kMostFrames);
    ASSERT_EQ(match.matches, 1) << "DOSBox's plane should equal the emulated PC's for exactly one message";
    std::printf("DOSBox's run: message %d, frame %llu, clock %02d:%02d:%02d.%02d on the emulated PC\n", match.message,
                static_cast<unsigned long long>(match.frame), match.clock.hour, match.clock.minute, match.clock.second,
                match.clock.hundredths);
    RecordProperty("message", match.message);
    RecordProperty("frame", int(match.frame));
    // One frame a retrace: the break came 9 to 10 timer ticks (of
    // 65536 / 1193182 s) after BRKTSR started, in DOSBox's own time, and
    // the retrace is at 70.086 Hz; a little of that went to starting up.
    // A wait that does not wait draws many more frames, one that waits
    // for two retraces about half.
    EXPECT_LE(match.frame, 40u) << "more frames than retraces";
    EXPECT_GE(match.frame, 29u) << "fewer frames than retraces";
    EXPECT_EQ(host::Pc().exit_code, 255);
    EXPECT_EQ(host::Pc().mode, 0x13);
    EXPECT_EQ(host::Pc().retraces, match.frame);
    const Bytes& dos = dump_->plane;
    for (int offset = 0; offset < 64000; ++offset)
        ASSERT_EQ(host::Pc().plane[offset], dos[offset])
            << "pixel " << offset % 320 << "," << offset / 320 << " after frame " << match.frame;
    EXPECT_EQ(DacDifferences(host::Pc().dac, dump_->dac, 0, 255), "") << "DAC after the break";
    EXPECT_EQ(host::Pc().cursor_row, dump_->cursor_row);
    EXPECT_EQ(host::Pc().cursor_column, dump_->cursor_column);
}

}  // namespace
