// Checks on the committed 64x64 ZYK emblem (effects/emblem_bitmap.cpp): the
// values it may hold, its blank margin, the bevel of its strokes, the outline
// a recessed area needs, and the one background around it all.
#include "effects/effects.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 64;
constexpr int kBackground = 0;
constexpr int kRecess = 1;
constexpr int kOutline = 2;
constexpr int kCrest = 6;
constexpr int kStrokeWidth = 10;

int At(int i, int j) { return EmblemBitmap[i * kSize + j]; }
bool OnGrid(int i, int j) { return i >= 0 && i < kSize && j >= 0 && j < kSize; }
bool IsStroke(int i, int j) { return OnGrid(i, j) && At(i, j) >= kOutline; }

std::string Cell(int i, int j) { return "cell (row " + std::to_string(i) + ", column " + std::to_string(j) + ")"; }

const int kSteps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};

// Background, recess and stroke heights only: nothing above the crest.
TEST(EmblemBitmap, HoldsValuesZeroToSixOnly) {
    for (int i = 0; i < kSize; ++i)
        for (int j = 0; j < kSize; ++j)
            EXPECT_LE(At(i, j), kCrest) << Cell(i, j) << " holds " << At(i, j) << ", above the crest height 6";
}

// A blank two-cell margin, and the emblem fills the square inside it.
TEST(EmblemBitmap, KeepsTheMarginBlankAndFillsTheSquareInside) {
    for (int i = 0; i < kSize; ++i) {
        for (int j = 0; j < kSize; ++j) {
            const bool margin = i < 2 || j < 2 || i >= kSize - 2 || j >= kSize - 2;
            if (margin) {
                EXPECT_EQ(At(i, j), kBackground) << Cell(i, j) << " is in the margin but holds " << At(i, j);
            }
        }
    }
    int first_row = kSize, last_row = -1, first_column = kSize, last_column = -1;
    for (int i = 0; i < kSize; ++i) {
        for (int j = 0; j < kSize; ++j) {
            if (At(i, j) == kBackground) continue;
            first_row = std::min(first_row, i);
            last_row = std::max(last_row, i);
            first_column = std::min(first_column, j);
            last_column = std::max(last_column, j);
        }
    }
    EXPECT_EQ(first_row, 2) << "the first row holding a non-zero cell";
    EXPECT_EQ(last_row, 61) << "the last row holding a non-zero cell";
    EXPECT_EQ(first_column, 2) << "the first column holding a non-zero cell";
    EXPECT_EQ(last_column, 61) << "the last column holding a non-zero cell";
}

// Strokes 10 cells wide, bevelled from an outline of 2 up to a crest of 6:
// across a stroke, and along it to a square end, the heights read
// 2,3,4,5,6,6,5,4,3,2 between background cells, on the straight strokes and
// along the rows of the steep diagonals alike; where strokes meet, their
// bevels meet. Known cross-sections of the committed emblem show it.
struct CrossSection {
    const char* where;
    int row, column;  // of its first cell
    bool down;        // down a column, else along a row
    std::vector<int> heights;
};

const CrossSection kCrossSections[] = {
    {"the Z's top bar, down column 10", 1, 10, true, {0, 2, 3, 4, 5, 6, 6, 5, 4, 3, 2, 0}},
    {"the Z's top bar's square end, along row 6", 6, 1, false, {0, 2, 3, 4, 5, 6, 6, 6}},
    {"the Z's diagonal, along row 20", 20, 15, false, {0, 2, 3, 4, 5, 6, 6, 5, 4, 3, 2, 0}},
    {"the Z's bottom bar, down column 20", 51, 20, true, {0, 2, 3, 4, 5, 6, 6, 5, 4, 3, 2, 0}},
    {"the Y's left arm, along row 6", 6, 33, false, {0, 2, 3, 4, 5, 6, 6, 5, 4, 3, 2, 0}},
    {"the Y's arms meeting, along row 13", 13, 37, false, {0, 2, 3, 4, 5, 6, 6, 6, 5, 4, 4, 5, 6, 6, 6, 5, 4, 3, 2, 0}},
    {"the Y's stem, along row 25", 25, 41, false, {0, 2, 3, 4, 5, 6, 6, 5, 4, 3, 2, 0}},
    {"the Y's stem's square end, down column 46", 22, 46, true, {6, 6, 6, 6, 6, 5, 4, 3, 2, 0}},
    {"the K's stem, along row 56", 56, 31, false, {0, 2, 3, 4, 5, 6, 6, 5, 4, 3, 2, 0}},
    {"the K's arms meeting its stem, along row 44", 44, 31, false, {0, 2, 3, 4, 5, 6, 6, 6, 6, 6, 5,
                                                                    4, 4, 5, 6, 6, 5, 4, 3, 2, 0}},
    {"the K's lower arm, along row 56", 56, 46, false, {0, 2, 3, 4, 5, 6, 6, 5, 4, 3, 2, 0}},
};

TEST(EmblemBitmap, BevelsStrokesTenWideFromTwoToSix) {
    for (const CrossSection& c : kCrossSections) {
        std::vector<int> heights;
        for (size_t k = 0; k < c.heights.size(); ++k)
            heights.push_back(c.down ? At(c.row + int(k), c.column) : At(c.row, c.column + int(k)));
        EXPECT_EQ(heights, c.heights) << c.where;
    }
    bool any_crest = false;
    for (int i = 0; i < kSize; ++i)
        for (int j = 0; j < kSize; ++j) any_crest = any_crest || At(i, j) == kCrest;
    EXPECT_TRUE(any_crest) << "no cell reaches the crest height 6";

    // At least 10 wide: every stroke cell lies on a run of at least 10 stroke
    // cells along its row or its column.
    for (int i = 0; i < kSize; ++i) {
        for (int j = 0; j < kSize; ++j) {
            if (!IsStroke(i, j)) continue;
            int left = j, right = j, up = i, down = i;
            while (IsStroke(i, left - 1)) --left;
            while (IsStroke(i, right + 1)) ++right;
            while (IsStroke(up - 1, j)) --up;
            while (IsStroke(down + 1, j)) ++down;
            const int longest = std::max(right - left + 1, down - up + 1);
            EXPECT_GE(longest, kStrokeWidth) << Cell(i, j) << " lies on runs of stroke cells only " << right - left + 1
                                             << " long along its row and " << down - up + 1 << " along its column";
        }
    }

    // Every raised part rises to the crest: each 4-connected patch of cells
    // above the outline holds a 6.
    std::vector<bool> seen(kSize * kSize, false);
    for (int i = 0; i < kSize; ++i) {
        for (int j = 0; j < kSize; ++j) {
            if (At(i, j) <= kOutline || seen[i * kSize + j]) continue;
            int highest = 0;
            std::deque<int> queue{i * kSize + j};
            seen[i * kSize + j] = true;
            while (!queue.empty()) {
                const int cell = queue.front();
                queue.pop_front();
                highest = std::max(highest, int(EmblemBitmap[cell]));
                for (const auto& step : kSteps) {
                    const int ni = cell / kSize + step[0], nj = cell % kSize + step[1];
                    if (!OnGrid(ni, nj) || At(ni, nj) <= kOutline || seen[ni * kSize + nj]) continue;
                    seen[ni * kSize + nj] = true;
                    queue.push_back(ni * kSize + nj);
                }
            }
            EXPECT_EQ(highest, kCrest) << "the raised patch holding " << Cell(i, j) << " only rises to " << highest;
        }
    }
}

// Where a recessed cell (1) of a square grid touches anything but another
// recessed cell or the outline 2, or lies on the grid's border: one line each.
std::vector<std::string> OpenRecesses(const uint8_t* cells, int size) {
    std::vector<std::string> faults;
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < size; ++j) {
            if (cells[i * size + j] != kRecess) continue;
            for (const auto& step : kSteps) {
                const int ni = i + step[0], nj = j + step[1];
                if (ni < 0 || ni >= size || nj < 0 || nj >= size) {
                    faults.push_back("recessed " + Cell(i, j) + " lies on the grid's border");
                    break;
                }
                const int v = cells[ni * size + nj];
                if (v != kRecess && v != kOutline)
                    faults.push_back("recessed " + Cell(i, j) + " touches " + Cell(ni, nj) + ", which holds " +
                                     std::to_string(v) + " rather than 1 or 2");
            }
        }
    }
    return faults;
}

// Recessed areas lie inside a one-cell outline of 2. Today's emblem has no
// recessed cell at all (its strokes leave no room for one, and the generator
// makes none), so on the emblem this guards a future one that gets them; the
// small grids below show that the check catches a recess left open.
TEST(EmblemBitmap, OutlinesRecessedAreasWithTwo) {
    for (const std::string& fault : OpenRecesses(EmblemBitmap, kSize)) ADD_FAILURE() << fault;

    struct Grid {
        const char* what;
        uint8_t cells[5 * 5];
        size_t faults;
    };
    const Grid kGrids[] = {
        {"a recess inside its outline", {0, 0, 0, 0, 0, 0, 2, 2, 2, 0, 0, 2, 1, 2, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0, 0}, 0},
        {"a recess open to the background",
         {0, 0, 0, 0, 0, 0, 2, 2, 2, 0, 0, 2, 1, 0, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0, 0},
         1},
        {"a recess against a raised cell",
         {0, 0, 0, 0, 0, 0, 2, 3, 2, 0, 0, 2, 1, 2, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0, 0},
         1},
        {"a recess on the border", {1, 2, 0, 0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
    };
    for (const Grid& grid : kGrids) EXPECT_EQ(OpenRecesses(grid.cells, 5).size(), grid.faults) << grid.what;
}

// Every other cell is background, and the background is the one area
// around the emblem: each 0 reaches the grid's border through 0s, so there is
// no stray blank cell among the strokes or the recess.
TEST(EmblemBitmap, LeavesOnlyTheSurroundingBackgroundBlank) {
    std::vector<bool> outside(kSize * kSize, false);
    std::deque<int> queue;
    for (int i = 0; i < kSize; ++i) {
        for (int j = 0; j < kSize; ++j) {
            const bool border = i == 0 || j == 0 || i == kSize - 1 || j == kSize - 1;
            if (border && At(i, j) == kBackground) {
                outside[i * kSize + j] = true;
                queue.push_back(i * kSize + j);
            }
        }
    }
    while (!queue.empty()) {
        const int cell = queue.front();
        queue.pop_front();
        for (const auto& step : kSteps) {
            const int i = cell / kSize + step[0], j = cell % kSize + step[1];
            if (!OnGrid(i, j) || At(i, j) != kBackground || outside[i * kSize + j]) continue;
            outside[i * kSize + j] = true;
            queue.push_back(i * kSize + j);
        }
    }
    for (int i = 0; i < kSize; ++i) {
        for (int j = 0; j < kSize; ++j) {
            const int v = At(i, j);
            EXPECT_TRUE(v == kBackground || v == kRecess || (v >= kOutline && v <= kCrest))
                << Cell(i, j) << " holds " << v << ", neither background, recess nor stroke";
            if (v == kBackground) {
                EXPECT_TRUE(outside[i * kSize + j]) << "blank " << Cell(i, j) << " is cut off from the background";
            }
        }
    }
}

}  // namespace
