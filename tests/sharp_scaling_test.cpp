// The 4:3 rectangle and the sharp scaling every display draws with.
#include "platform/displays/sharp_scaling.h"

#include "platform/displays/screenshot_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using host::FourThirdsRect;
using host::Rectangle;
using host::SharpScaler;

struct RectCase {
    int w, h;
    Rectangle expected;
};

void PrintTo(const RectCase& c, std::ostream* os) { *os << c.w << "x" << c.h; }

class FourThirds : public ::testing::TestWithParam<RectCase> {};

TEST_P(FourThirds, IsTheLargestCentredFourThirdsRectangle) {
    const RectCase& c = GetParam();
    const Rectangle r = FourThirdsRect(c.w, c.h);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.w, c.expected.w);
    EXPECT_EQ(r.h, c.expected.h);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FourThirds,
    ::testing::Values(RectCase{1280, 960, {0, 0, 1280, 960}},  // the window as it opens on a 1080p desktop
                      RectCase{320, 240, {0, 0, 320, 240}},
                      RectCase{1920, 1080, {240, 0, 1440, 1080}},  // full screen on a 16:9 display
                      RectCase{1600, 900, {200, 0, 1200, 900}},    // wider: bars left and right
                      RectCase{1200, 1000, {0, 50, 1200, 900}},    // taller: bars above and below
                      RectCase{1000, 1000, {0, 125, 1000, 750}},
                      RectCase{321, 240, {0, 0, 320, 240}},  // the odd pixel goes right
                      RectCase{641, 481, {0, 0, 641, 481}},  // 480.75 rounds to 481
                      RectCase{161, 100, {14, 0, 133, 100}}),
    [](const ::testing::TestParamInfo<RectCase>& info) {
        return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
    });

// A source picture of distinct random colours.
std::vector<uint32_t> RandomPicture(int w, int h, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> picture(size_t(w) * size_t(h));
    for (uint32_t& p : picture) p = 0xFF000000u | (random() & 0xFFFFFFu);
    return picture;
}

uint8_t Channel(uint32_t p, int c) { return uint8_t(p >> (8 * c)); }

std::vector<uint32_t> ScaleWhole(int sw, int sh, int dw, int dh, const std::vector<uint32_t>& src) {
    SharpScaler scaler;
    scaler.Prepare(sw, sh, dw, dh);
    std::vector<uint32_t> out(size_t(dw) * size_t(dh), 0x12345678u);
    const std::vector<SharpScaler::Rows> written =
        scaler.Scale(src.data(), reinterpret_cast<uint8_t*>(out.data()), dw * 4);
    EXPECT_EQ(written.size(), 1u);
    if (written.size() == 1) {
        EXPECT_EQ(written[0].first, 0);
        EXPECT_EQ(written[0].end, dh);
    }
    return out;
}

struct Size {
    int w, h;
};

void PrintTo(const Size& s, std::ostream* os) { *os << s.w << "x" << s.h; }

class SharpScaling : public ::testing::TestWithParam<Size> {};

// Output pixels that lie wholly inside one source pixel show it exactly;
// a pixel that straddles a boundary shows a mix of the pixels it straddles,
// never anything from further away.
TEST_P(SharpScaling, KeepsEveryPixelSharp) {
    constexpr int sw = 320, sh = 200;
    const Size d = GetParam();
    const std::vector<uint32_t> src = RandomPicture(sw, sh, 1);
    const std::vector<uint32_t> out = ScaleWhole(sw, sh, d.w, d.h, src);
    int64_t exact = 0;
    for (int oy = 0; oy < d.h; ++oy) {
        // The output pixel covers source rows oy * sh / d.h up to (oy + 1) * sh / d.h.
        const int y0 = int(int64_t(oy) * sh / d.h), y1 = int((int64_t(oy + 1) * sh - 1) / d.h);
        for (int ox = 0; ox < d.w; ++ox) {
            const int x0 = int(int64_t(ox) * sw / d.w), x1 = int((int64_t(ox + 1) * sw - 1) / d.w);
            const uint32_t p = out[size_t(oy) * size_t(d.w) + size_t(ox)];
            if (x0 == x1 && y0 == y1) {
                ASSERT_EQ(p, src[size_t(y0) * sw + size_t(x0)]) << "output " << ox << "," << oy;
                ++exact;
                continue;
            }
            for (int c = 0; c < 4; ++c) {
                int low = 255, high = 0;
                for (int y = y0; y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x) {
                        low = std::min<int>(low, Channel(src[size_t(y) * sw + size_t(x)], c));
                        high = std::max<int>(high, Channel(src[size_t(y) * sw + size_t(x)], c));
                    }
                ASSERT_GE(Channel(p, c), low) << "output " << ox << "," << oy << " channel " << c;
                ASSERT_LE(Channel(p, c), high) << "output " << ox << "," << oy << " channel " << c;
            }
        }
    }
    EXPECT_GT(exact, 0) << "no output pixel lay wholly inside a source pixel: nothing was checked exactly";
}

// Where the size is a whole multiple, nothing mixes at all: plain blocks.
TEST(SharpScalingMultiples, GiveBlocksOfOneColour) {
    for (int f : {1, 2, 3, 5}) {
        SCOPED_TRACE(f);
        const std::vector<uint32_t> src = RandomPicture(40, 25, unsigned(f));
        const std::vector<uint32_t> out = ScaleWhole(40, 25, 40 * f, 25 * f, src);
        for (int oy = 0; oy < 25 * f; ++oy)
            for (int ox = 0; ox < 40 * f; ++ox)
                ASSERT_EQ(out[size_t(oy) * size_t(40 * f) + size_t(ox)], src[size_t(oy / f) * 40 + size_t(ox / f)])
                    << ox << "," << oy;
    }
}

// A boundary pixel's mix follows where the boundary falls in it: a black to
// white edge two thirds of the way into a pixel gives two thirds black.
TEST(SharpScalingMixes, WeighTheNeighboursByCoverage) {
    // Two source rows, black over white, into three output rows: the middle
    // one covers rows 0 and 1 half each.
    const std::vector<uint32_t> src = {0xFF000000u, 0xFFFFFFFFu};
    const std::vector<uint32_t> out = ScaleWhole(1, 2, 1, 3, src);
    EXPECT_EQ(out[0], 0xFF000000u);
    EXPECT_EQ(out[2], 0xFFFFFFFFu);
    for (int c = 0; c < 3; ++c) {
        EXPECT_GE(Channel(out[1], c), 0x70) << c;
        EXPECT_LE(Channel(out[1], c), 0x90) << c;
    }
    EXPECT_EQ(Channel(out[1], 3), 0xFF);
}

// The same mixing at every width, whichever way each row is computed
// (wide rows in blocks of four pixels, the rest one by one).
TEST(SharpScalingMixes, AreTheSameAcrossARow) {
    for (int w : {1, 3, 4, 7, 13, 333}) {
        SCOPED_TRACE(w);
        std::vector<uint32_t> src(size_t(w) * 2);
        for (int x = 0; x < w; ++x) {
            src[size_t(x)] = 0xFF102030u;
            src[size_t(w + x)] = 0xFFF0E0D0u;
        }
        const std::vector<uint32_t> out = ScaleWhole(w, 2, w, 3, src);
        for (int x = 1; x < w; ++x) ASSERT_EQ(out[size_t(w + x)], out[size_t(w)]) << x;
        EXPECT_NE(out[size_t(w)], src[0]);
        EXPECT_NE(out[size_t(w)], src[size_t(w)]);
    }
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, SharpScaling,
                         ::testing::Values(Size{320, 240}, Size{640, 480}, Size{960, 720}, Size{1280, 960},
                                           Size{1440, 1080}, Size{1200, 900}, Size{1000, 750}, Size{333, 250},
                                           Size{2560, 1920}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

// A second picture rewrites only the output rows that changed source rows
// reach, and the result is what a fresh scaling of it gives.
TEST(SharpScalingChanges, RewriteOnlyTheRowsTheyReach) {
    constexpr int sw = 320, sh = 200, dw = 1280, dh = 960;
    std::vector<uint32_t> src = RandomPicture(sw, sh, 7);
    SharpScaler scaler;
    scaler.Prepare(sw, sh, dw, dh);
    std::vector<uint32_t> out(size_t(dw) * size_t(dh));
    scaler.Scale(src.data(), reinterpret_cast<uint8_t*>(out.data()), dw * 4);

    for (int r : {0, 37, 100, 199}) src[size_t(r) * sw + 5] ^= 0x00FFFFFFu;
    // Mark every output row the scaler must not touch.
    std::vector<bool> reached(size_t(dh), false);
    for (int y = 0; y < dh; ++y) {
        const SharpScaler::Tap& tap = scaler.rows()[size_t(y)];
        for (int r : {0, 37, 100, 199})
            reached[size_t(y)] = reached[size_t(y)] || tap.a == r || (tap.weight && tap.b == r);
    }
    for (int y = 0; y < dh; ++y)
        if (!reached[size_t(y)]) out[size_t(y) * dw] = 0xDEADBEEFu;

    const std::vector<SharpScaler::Rows> written =
        scaler.Scale(src.data(), reinterpret_cast<uint8_t*>(out.data()), dw * 4);
    std::vector<bool> in_written(size_t(dh), false);
    for (const SharpScaler::Rows& rows : written)
        for (int y = rows.first; y < rows.end; ++y) in_written[size_t(y)] = true;
    int rewritten = 0;
    for (int y = 0; y < dh; ++y) {
        EXPECT_EQ(in_written[size_t(y)], reached[size_t(y)]) << "row " << y;
        if (!reached[size_t(y)]) {
            EXPECT_EQ(out[size_t(y) * dw], 0xDEADBEEFu) << "row " << y << " was rewritten";
        }
        rewritten += reached[size_t(y)];
    }
    EXPECT_GE(rewritten, 4 * 4);  // at 4.8 rows a row, each changed row reaches four or more
    EXPECT_LE(rewritten, 4 * 7);

    // Apart from the marks, the output is the fresh scaling of the new picture.
    const std::vector<uint32_t> fresh = ScaleWhole(sw, sh, dw, dh, src);
    for (int y = 0; y < dh; ++y)
        for (int x = reached[size_t(y)] ? 0 : 1; x < dw; ++x)
            ASSERT_EQ(out[size_t(y) * dw + size_t(x)], fresh[size_t(y) * dw + size_t(x)]) << x << "," << y;

    // An unchanged picture writes nothing; after Forget, everything.
    EXPECT_TRUE(scaler.Scale(src.data(), reinterpret_cast<uint8_t*>(out.data()), dw * 4).empty());
    scaler.Forget();
    const std::vector<SharpScaler::Rows> all = scaler.Scale(src.data(), reinterpret_cast<uint8_t*>(out.data()), dw * 4);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].first, 0);
    EXPECT_EQ(all[0].end, dh);
    EXPECT_EQ(out, fresh);
}

// A new size starts over: every row of the new output is written.
TEST(SharpScalingChanges, ANewSizeWritesEverything) {
    const std::vector<uint32_t> src = RandomPicture(320, 200, 3);
    SharpScaler scaler;
    std::vector<uint32_t> out(1600 * 1200);
    scaler.Prepare(320, 200, 1280, 960);
    scaler.Scale(src.data(), reinterpret_cast<uint8_t*>(out.data()), 1280 * 4);
    scaler.Prepare(320, 200, 1600, 1200);
    const std::vector<SharpScaler::Rows> written =
        scaler.Scale(src.data(), reinterpret_cast<uint8_t*>(out.data()), 1600 * 4);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].end - written[0].first, 1200);
    EXPECT_EQ(out, ScaleWhole(320, 200, 1600, 1200, src));
}

// A clipped part of the output (what a window larger than the screen shows)
// is exactly that part of the whole output, and nothing outside it is
// touched; a picture changed afterwards rewrites only rows in the part.
TEST(SharpScalingClipped, WritesThatPartOfTheWholeOutputAndNothingElse) {
    constexpr int kSw = 320, kSh = 200, kDw = 2000, kDh = 1500;
    const std::vector<uint32_t> src = RandomPicture(kSw, kSh, 4);
    const std::vector<uint32_t> whole = ScaleWhole(kSw, kSh, kDw, kDh, src);
    constexpr uint32_t kUntouched = 0x12345678u;
    for (const Rectangle part : {Rectangle{500, 350, 960, 540}, Rectangle{-50, -20, 333, 77},
                                 Rectangle{1900, 1450, 500, 500}, Rectangle{17, 5, 1, 1}}) {
        SCOPED_TRACE(std::to_string(part.x) + "," + std::to_string(part.y) + " " + std::to_string(part.w) + "x" +
                     std::to_string(part.h));
        SharpScaler scaler;
        scaler.Prepare(kSw, kSh, kDw, kDh);
        scaler.Clip(part);
        const int x0 = std::max(0, part.x), y0 = std::max(0, part.y);
        const int x1 = std::min(kDw, part.x + part.w), y1 = std::min(kDh, part.y + part.h);
        EXPECT_EQ(scaler.part().x, x0);
        EXPECT_EQ(scaler.part().y, y0);
        EXPECT_EQ(scaler.part().w, x1 - x0);
        EXPECT_EQ(scaler.part().h, y1 - y0);
        // The output in full, the part written from its top left pixel on.
        std::vector<uint32_t> out(size_t(kDw) * size_t(kDh), kUntouched);
        uint8_t* const at = reinterpret_cast<uint8_t*>(&out[size_t(y0) * kDw + size_t(x0)]);
        const std::vector<SharpScaler::Rows> written = scaler.Scale(src.data(), at, kDw * 4);
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0].first, y0);
        EXPECT_EQ(written[0].end, y1);
        int wrong = 0;
        for (int y = 0; y < kDh; ++y)
            for (int x = 0; x < kDw; ++x) {
                const size_t at = size_t(y) * kDw + size_t(x);
                const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                wrong += out[at] != (inside ? whole[at] : kUntouched);
            }
        EXPECT_EQ(wrong, 0);

        // One source row changed: only its output rows within the part.
        std::vector<uint32_t> changed = src;
        changed[size_t(150) * kSw + 7] ^= 0x00FFFFFFu;
        for (const SharpScaler::Rows& rows : scaler.Scale(changed.data(), at, kDw * 4)) {
            EXPECT_GE(rows.first, y0);
            EXPECT_LE(rows.end, y1);
            EXPECT_GE(rows.first, 150 * kDh / kSh - 1);
            EXPECT_LE(rows.end, 151 * kDh / kSh + 1);
        }
    }
}

}  // namespace

// A screenshot is the picture as seen at 4:3, 1600x1200, from either screen:
// mode 13h in blocks of 5x6; the text screen in 3 lines a line, its 720
// columns scaled sharply: one lit column of the screen becomes a run of
// 2.2 columns on average, full white inside and at most one mixed column
// at each edge, where a blur would spread it wider and dimmer.
TEST(ScreenshotPicture, IsTheFourThirdsPictureAt1600x1200) {
    struct Case {
        int width, height, lit_column, lit_row;
    };
    for (const Case c : {Case{320, 200, 100, 50}, Case{720, 400, 100, 50}, Case{720, 400, 719, 399}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << ", column " << c.lit_column);
        host::IndexedPicture screen;
        screen.width = c.width;
        screen.height = c.height;
        screen.pixels.assign(size_t(c.width) * size_t(c.height), 0);
        for (int y = 0; y < c.height; ++y) screen.pixels[size_t(y) * size_t(c.width) + size_t(c.lit_column)] = 1;
        for (int x = 0; x < c.width; ++x) screen.pixels[size_t(c.lit_row) * size_t(c.width) + size_t(x)] = 2;
        screen.palette[1][0] = screen.palette[1][1] = screen.palette[1][2] = 255;
        screen.palette[2][1] = 200;
        const host::RgbPicture shot = host::ScreenshotPicture(screen);
        ASSERT_EQ(shot.width, 1600);
        ASSERT_EQ(shot.height, 1200);
        ASSERT_EQ(shot.pixels.size(), 1600u * 1200u * 3u);
        auto at = [&](int x, int y) { return &shot.pixels[(size_t(y) * 1600 + size_t(x)) * 3]; };
        // Rows: whole repeats; the lit row is exactly its block of rows.
        const int fy = 1200 / c.height;
        for (int y = 0; y < 1200; ++y) {
            ASSERT_EQ(at(0, y)[1] == 200, y / fy == c.lit_row) << "row " << y;
            ASSERT_EQ(at(0, y)[0], 0) << "row " << y;
        }
        // Columns, on a row away from the lit one.
        const int y = (c.lit_row + 3) % c.height * fy;
        int first = -1, last = -1, full = 0, mixed = 0;
        for (int x = 0; x < 1600; ++x) {
            const uint8_t* p = at(x, y);
            ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << "column " << x << " is no grey";
            if (p[0] == 0) continue;
            if (first < 0) first = x;
            ASSERT_TRUE(last < 0 || last == x - 1) << "column " << x << " is lit apart";
            last = x;
            full += p[0] == 255;
            mixed += p[0] != 255;
        }
        const double left = 1600.0 * c.lit_column / c.width, right = 1600.0 * (c.lit_column + 1) / c.width;
        EXPECT_GE(first, int(left) - 1);
        EXPECT_LE(last, int(right) + 1);
        EXPECT_LE(mixed, c.width * 5 == 1600 ? 0 : 2);
        EXPECT_GE(full, c.width * 5 == 1600 ? 5 : 1);
    }
}
