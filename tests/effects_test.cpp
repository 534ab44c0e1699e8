// The colour ramp, the random numbers, the emblem wobble and the scroller,
// watched through the palette and the framebuffer stores they make.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/emulated/program_run.h"
#include "tests/support/test_runs.h"

namespace {

using test::kNoon;

ClockTime ClockAt(uint32_t centiseconds) {
    return ClockTime{uint8_t(centiseconds / 360000), uint8_t(centiseconds / 6000 % 60),
                     uint8_t(centiseconds / 100 % 60), uint8_t(centiseconds % 100)};
}

std::array<uint8_t, 3> Tint() {
    const uint8_t* top = host::Pc().dac[150];
    return {uint8_t(top[0] / 63), uint8_t(top[1] / 63), uint8_t(top[2] / 63)};
}

// ---- Random numbers and the colour ramp -----------------------------------

TEST(Random, DrawsStayBelowTheLimitAndAreEven) {
    for (const uint8_t n : {2, 3, 4, 7, 255}) {
        RandomState = 12345;
        std::vector<int> counts(n);
        const int draws = 2000 * n;
        for (int k = 0; k < draws; ++k) {
            const uint8_t value = RandomBelow(n);
            ASSERT_LT(value, n);
            ++counts[value];
        }
        for (int v = 0; v < n; ++v) EXPECT_NEAR(counts[v], 2000, 300) << "n " << int(n) << " value " << v;
    }
}

TEST(Random, SeedComesFromTheTimeOfDay) {
    std::set<uint32_t> seeds;
    for (const uint32_t t : {0u, 1u, 99u, 6000u, 4320000u, 8639999u}) {
        host::PowerOn(ClockAt(t));
        SeedRandom();
        seeds.insert(RandomState);
    }
    EXPECT_EQ(seeds.size(), 6u) << "different times of day give different seeds";
}

// The first times of day that draw each of the seven tints (worked out by
// hand from the generator's steps), and one that draws grey.
struct TintAtClock {
    uint32_t centiseconds;
    std::array<uint8_t, 3> tint;
};
constexpr TintAtClock kTintClocks[] = {{0, {1, 0, 1}}, {1, {0, 0, 1}}, {2, {0, 1, 1}}, {3, {1, 1, 1}},
                                       {5, {1, 1, 0}}, {6, {0, 1, 0}}, {28, {1, 0, 0}}};
constexpr uint32_t kGreyClock = 3;

// The DAC at the first retrace of a run from that time of day (the exit
// restores the text palette).
void DacAtFirstRetrace(uint32_t centiseconds, uint8_t dac[256][3]) {
    test::Run(ClockAt(centiseconds), [&](uint64_t) {
        std::copy(&host::Pc().dac[0][0], &host::Pc().dac[0][0] + 768, &dac[0][0]);
        host::PushKeystroke('a', 0x1E);
    });
}

// Each tint is the one ramp of levels (the grey one, pinned below) through
// its components; the entries above it keep the mode's defaults.
TEST(ColourRamp, EveryTintGivesItsRamp) {
    uint8_t defaults[256][3], grey[256][3];
    host::LoadGraphicsPalette(defaults);
    DacAtFirstRetrace(kGreyClock, grey);
    for (const TintAtClock& c : kTintClocks) {
        SCOPED_TRACE(testing::Message() << "tint " << int(c.tint[0]) << int(c.tint[1]) << int(c.tint[2]));
        uint8_t dac[256][3];
        DacAtFirstRetrace(c.centiseconds, dac);
        for (int i = 1; i <= 150; ++i)
            for (int k = 0; k < 3; ++k) ASSERT_EQ(dac[i][k], c.tint[k] * grey[i][0]) << "entry " << i;
        for (int i : {0, 151, 200, 255})
            for (int k = 0; k < 3; ++k) EXPECT_EQ(dac[i][k], defaults[i][k]) << "entry " << i << " keeps its default";
    }
}

TEST(ColourRamp, LevelsAtTheEdges) {
    // With all three flags set the levels show directly: they climb from 0
    // to 63 over the 150 entries, never down.
    uint8_t dac[256][3];
    DacAtFirstRetrace(kGreyClock, dac);
    const std::pair<int, int> kLevels[] = {{1, 0},    {2, 0},    {3, 1},    {4, 1},   {5, 2},   {7, 2},
                                           {8, 3},    {9, 3},    {74, 31},  {75, 31}, {76, 31}, {146, 61},
                                           {147, 61}, {148, 62}, {149, 62}, {150, 63}};
    for (const auto& [entry, level] : kLevels)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(dac[entry][c], level) << "entry " << entry;
    for (int i = 1; i < 150; ++i) {
        EXPECT_LE(dac[i][0], dac[i + 1][0]) << "entry " << i;
        EXPECT_LE(dac[i + 1][0] - dac[i][0], 1) << "entry " << i;
        EXPECT_TRUE(dac[i][0] == dac[i][1] && dac[i][1] == dac[i][2]) << "entry " << i;
    }
}

// An all-black tint is drawn again, as often as it comes, and the message's
// draw of four follows the tint's. The draws (RandomBelow(2) three at a
// time, then RandomBelow(4)) worked out by hand from the generator's steps.
TEST(ColourRamp, AllBlackDrawIsRetriedAndTheMessageDrawFollows) {
    struct Case {
        const char* draws;
        uint32_t centiseconds;
        std::array<uint8_t, 3> tint;
        uint8_t message;
    };
    const Case kCases[] = {
        {"001, 3", 1, {0, 0, 1}, 3},
        {"000 101, 1", 0, {1, 0, 1}, 1},
        {"000 000 010, 3", 67, {0, 1, 0}, 3},
        {"000 000 000 100, 3", 365, {1, 0, 0}, 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.draws);
        std::array<uint8_t, 3> tint{};
        test::Run(ClockAt(c.centiseconds), [&](uint64_t) {
            tint = Tint();
            host::PushKeystroke('a', 0x1E);
        });
        EXPECT_EQ(tint, c.tint);
        EXPECT_TRUE(std::equal(ScrollText, ScrollText + ScrollText[0] + 1, ScrollMessages[c.message]));
    }
}

// ---- Emblem wobble ----------------------------------------------------------

TEST(Emblem, WaveTableFollowsSineSquared) {
    InitWaveTables();
    // value: first index of its rising half.
    const int kRisingStarts[13] = {0, 17, 30, 39, 47, 54, 61, 68, 75, 82, 90, 99, 111};
    for (int i = 0; i < 128; ++i) {
        int expected = 0;
        while (expected < 12 && i >= kRisingStarts[expected + 1]) ++expected;
        EXPECT_EQ(WaveTable[i], expected) << "index " << i;
        EXPECT_EQ(WaveTable[255 - i], WaveTable[i]) << "symmetry at " << i;
    }
    EXPECT_EQ(WaveTable[181], 7) << "7.4993 rounds down";
    for (int i = 0; i < 256; ++i)
        for (int d = 1; d <= 5; ++d) EXPECT_LE(std::abs(WaveTable[i] - WaveTable[(i + d) & 255]), 1);
}

TEST(Emblem, WaveTableIsRoundedSineSquaredAsTheHostComputesIt) {
    // The program's table is worked out while building; this is the same
    // formula on the host's maths library at run time.
    InitWaveTables();
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 256; ++i) {
        const double s = std::sin(i * pi / 255);
        EXPECT_EQ(WaveTable[i], std::lround(12 * s * s)) << "index " << i;
    }
}

TEST(Emblem, WaveTableHoldsZeroUntilInitWaveTables) {
    // The values come from a constant table, but WaveTable itself is zeroed
    // program state, filled only when InitScene runs after the mode set.
    std::vector<uint8_t> at_mode_set, at_first_retrace;
    host::ProgramRun run(kNoon);
    std::fill(WaveTable, WaveTable + 256, 0x55);  // an earlier run's left-overs, which the start clears
    host::RunHooks hooks;
    hooks.on_event = [&](host::Event event) {
        if (event == host::Event::kModeSet && host::Pc().mode == 0x13) at_mode_set.assign(WaveTable, WaveTable + 256);
        if (event == host::Event::kRetrace && at_first_retrace.empty()) {
            at_first_retrace.assign(WaveTable, WaveTable + 256);
            host::PushKeystroke(0x1B, 0x01);
        }
    };
    run.Hook(std::move(hooks));
    run.Run();
    EXPECT_EQ(at_mode_set, std::vector<uint8_t>(256, 0));
    InitWaveTables();
    EXPECT_EQ(at_first_retrace, std::vector<uint8_t>(WaveTable, WaveTable + 256));
    EXPECT_EQ(at_first_retrace[127], 12);
}

TEST(Emblem, StoresStayOnTheLatticeAndInTheRamp) {
    const std::vector<test::Stores> frames = test::RecordStores(kNoon, 260);
    for (size_t t = 1; t < frames.size(); ++t) {
        ASSERT_EQ(frames[t].size(), 4096u + 8u) << "frame " << t;
        for (size_t k = 0; k < 4096; ++k) {
            const int x = frames[t][k].first % 320, y = frames[t][k].first / 320;
            ASSERT_TRUE(x % 2 == 1 && x >= 89 && x <= 239 && y % 2 == 0 && y >= 10 && y <= 160)
                << "frame " << t << " store " << k << " at " << x << "," << y;
            ASSERT_LE(frames[t][k].second, 150);
            if (EmblemBitmap[k] == 0) {
                ASSERT_EQ(frames[t][k].second, 0);
            }
        }
    }
    // Frame 1 draws with no displacement at its first cell.
    EXPECT_EQ(frames[1][0].first, 10 * 320 + 89);
    // In frames 188 to 199 the last row and column are both displaced by 12.
    for (int t = 188; t <= 199; ++t) EXPECT_EQ(frames[t][4095].first, 160 * 320 + 239) << "frame " << t;
    EXPECT_NE(frames[187][4095].first, 160 * 320 + 239);
    EXPECT_NE(frames[200][4095].first, 160 * 320 + 239);
}

TEST(Emblem, BrightnessGrowsWithDisplacement) {
    // Stores for the frames where the bottom-right corner is fully displaced:
    // the colour of every cell is its value times (a + b + 1).
    const std::vector<test::Stores> frames = test::RecordStores(kNoon, 200);
    const int t = 190;
    for (int i = 0; i < 64; ++i) {
        const uint8_t a = WaveTable[uint8_t(5 * i + 3 * t)];
        for (int j = 0; j < 64; ++j) {
            const uint8_t b = WaveTable[uint8_t(4 * j + 2 * t)];
            const auto& store = frames[t][i * 64 + j];
            ASSERT_EQ(store.second, EmblemBitmap[i * 64 + j] * (a + b + 1)) << i << "," << j;
            ASSERT_EQ(store.first, (10 + 2 * (i + b)) * 320 + 89 + 2 * (j + a)) << i << "," << j;
        }
    }
    // A crest cell (6) with both displacements at 12 reaches the top of the
    // ramp, 6 x 25 = 150, in every frame that displaces one that far.
    int at_the_top = 0;
    for (size_t f = 1; f < frames.size(); ++f) {
        for (int i = 0; i < 64; ++i) {
            if (WaveTable[uint8_t(5 * i + 3 * f)] != 12) continue;
            for (int j = 0; j < 64; ++j) {
                if (EmblemBitmap[i * 64 + j] != 6 || WaveTable[uint8_t(4 * j + 2 * f)] != 12) continue;
                EXPECT_EQ(int(frames[f][i * 64 + j].second), 150) << "frame " << f << " cell " << i << "," << j;
                ++at_the_top;
            }
        }
    }
    EXPECT_GT(at_the_top, 0) << "no frame up to 199 displaces a crest cell by 12 both ways";
}

TEST(Emblem, NoDotOutlivesFourFrames) {
    // Track when each lattice position was last drawn and what it shows.
    std::vector<int64_t> drawn_in(64000, -1);
    int64_t frame = 1;
    uint64_t checked = 0;
    host::ProgramRun run(kNoon);
    host::RunHooks hooks;
    hooks.on_store = [&](uint16_t offset, uint8_t) {
        if (offset / 320 <= 160) drawn_in[offset] = frame;
    };
    hooks.on_event = [&](host::Event event) {
        if (event != host::Event::kRetrace) return;
        for (int y = 10; y <= 160; y += 2)
            for (int x = 89; x <= 239; x += 2) {
                const int offset = y * 320 + x;
                if (host::Pc().plane[offset] == 0 || drawn_in[offset] == frame) continue;
                ++checked;
                ASSERT_LE(frame - drawn_in[offset], 4) << "dot at " << x << "," << y << " in frame " << frame;
                for (const int neighbour : {offset - 2, offset + 2, offset - 640, offset + 640})
                    ASSERT_EQ(drawn_in[neighbour], frame) << "hole at " << x << "," << y << " in frame " << frame;
            }
        if (++frame > 300) host::PushKeystroke('a', 0x1E);
    };
    run.Hook(std::move(hooks));
    run.Run();
    EXPECT_GT(checked, 0u) << "some left-over dots should have been seen";
}

TEST(Emblem, MotionRepeatsEvery256Frames) {
    const std::vector<test::Stores> frames = test::RecordStores(kNoon, 262);
    EXPECT_TRUE(std::equal(frames[257].begin(), frames[257].begin() + 4096, frames[1].begin()));
    EXPECT_FALSE(std::equal(frames[129].begin(), frames[129].begin() + 4096, frames[1].begin()));
    std::vector<uint8_t> after[2];
    int which = 0;
    test::Run(kNoon, [&](uint64_t frame) {
        if (frame != 5 && frame != 261) return;
        for (int y = 10; y <= 160; ++y)
            after[which].insert(after[which].end(), host::Pc().plane + y * 320 + 89, host::Pc().plane + y * 320 + 240);
        if (++which == 2) host::PushKeystroke('a', 0x1E);
    });
    EXPECT_EQ(after[0], after[1]);
}

// ---- Message scroller --------------------------------------------------------

// What a reader of the scroller needs from the four messages: characters
// the ROM font draws, a gap before the text comes round again, and the
// same boards, with their numbers, in all four.
TEST(Messages, NameTheSameBoardsAndLeaveAGap) {
    const std::regex kBoard("([A-Za-z0-9]+ BBS) \\(([^)]*)\\)");
    std::set<std::string> boards_of_each;
    for (int m = 0; m < 4; ++m) {
        SCOPED_TRACE(testing::Message() << "message " << m);
        const uint8_t* message = ScrollMessages[m];
        ASSERT_GE(message[0], 1);
        const std::string text(message + 1, message + 1 + message[0]);
        for (const char c : text) ASSERT_TRUE(c >= 32 && c <= 126) << int(c);
        EXPECT_NE(text.find("ZYK"), std::string::npos) << text;
        const size_t last = text.find_last_not_of(' ');
        ASSERT_NE(last, std::string::npos);
        // Several blank characters between the end and the start again.
        EXPECT_GE(text.size() - 1 - last, 8u) << text;
        std::string boards;
        for (std::sregex_iterator it(text.begin(), text.end(), kBoard), end; it != end; ++it)
            boards += (*it)[1].str() + " " + (*it)[2].str() + "; ";
        EXPECT_NE(boards, "") << text;
        boards_of_each.insert(boards);
    }
    EXPECT_EQ(boards_of_each.size(), 1u) << "the same boards in every message";
}

TEST(Scroller, EachDrawGivesItsOwnMessage) {
    // Generator states whose next draw of four is 0, 1, 2 and 3, worked out
    // by hand.
    const uint32_t kStates[4] = {0, 4, 1, 3};
    for (uint8_t m = 0; m < 4; ++m) {
        RandomState = kStates[m];
        ChooseMessage();
        EXPECT_TRUE(std::equal(ScrollText, ScrollText + ScrollText[0] + 1, ScrollMessages[m])) << "draw " << int(m);
        EXPECT_EQ(ScrollCharIndex, 1);
    }
}

// A font in which every glyph is a vertical bar in one column: glyph column
// k of any character lights all eight rows exactly when k == the bar.
std::vector<uint8_t> FontWithBarAt(int column) { return std::vector<uint8_t>(128 * 8, uint8_t(0x80 >> column)); }

TEST(Scroller, FeedsOneGlyphColumnPerFrameInRowColours) {
    const uint8_t kRowColours[8] = {33, 50, 66, 83, 100, 116, 133, 150};
    for (int bar = 0; bar < 8; ++bar) {
        SCOPED_TRACE(testing::Message() << "bar in glyph column " << bar);
        const std::vector<uint8_t> font = FontWithBarAt(bar);
        std::vector<bool> lit_at_feed;
        uint8_t length = 0;
        test::Run(
            kNoon,
            [&](uint64_t frame) {
                length = ScrollText[0];
                for (int r = 0; r < 8; ++r)
                    ASSERT_EQ(host::PixelAt(319, 183 + 2 * r), host::PixelAt(319, 183) ? kRowColours[r] : 0);
                lit_at_feed.push_back(host::PixelAt(319, 183) != 0);
                if (frame == uint64_t(8 * 300)) host::PushKeystroke('a', 0x1E);
            },
            [&] { host::Pc().font = font.data(); });
        // Frame t (from 1) feeds glyph column t mod 8; the first frame feeds
        // column 1, so column 0 first shows at frame 8.
        for (size_t t = 1; t <= lit_at_feed.size(); ++t)
            ASSERT_EQ(lit_at_feed[t - 1], int(t % 8) == bar) << "frame " << t;
        EXPECT_GT(length, 0);
    }
}

TEST(Scroller, WrapsFromTheLastCharacterToTheFirst) {
    ScrollText[0] = 3;
    ScrollCharIndex = 3;
    ScrollBit = 6;
    host::PowerOn(kNoon);
    SetVideoMode(0x13);
    StepScroller();
    EXPECT_EQ(ScrollCharIndex, 3);
    EXPECT_EQ(ScrollBit, 7);
    StepScroller();
    EXPECT_EQ(ScrollCharIndex, 1);
    EXPECT_EQ(ScrollBit, 0);
    // The longest text still wraps: the index reaches 255 before it goes back.
    ScrollText[0] = 254;
    ScrollCharIndex = 254;
    ScrollBit = 7;
    StepScroller();
    EXPECT_EQ(ScrollCharIndex, 1);
}

TEST(Scroller, MovesTwoPixelsAFrameAndKeepsItsGapsBlack) {
    std::vector<uint8_t> previous;
    uint64_t lit_dots = 0;
    test::Run(kNoon, [&](uint64_t frame) {
        const uint8_t* plane = host::Pc().plane;
        for (int y = 183; y <= 197; ++y)
            for (int x = 0; x < 320; ++x) {
                const uint8_t v = plane[y * 320 + x];
                if (y % 2 == 0 || x % 2 == 0) {
                    ASSERT_EQ(v, 0) << "lit gap at " << x << "," << y << " frame " << frame;
                }
                lit_dots += v != 0;
                if (!previous.empty() && y % 2 == 1 && x <= 317) {
                    ASSERT_EQ(v, previous[(y - 183) * 320 + x + 2]) << "shift at " << x << "," << y;
                }
            }
        previous.assign(plane + 183 * 320, plane + 198 * 320);
        if (frame == 700) host::PushKeystroke('a', 0x1E);
    });
    EXPECT_GT(lit_dots, 0u);
}

}  // namespace
