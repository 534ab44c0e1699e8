// Checks on the committed 64x64 ZYK emblem (effects/emblem_bitmap.cpp): the
// values it may hold, its blank margin, the bevel of its strokes, the outline
// around its background.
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

std::string Cell(int i, int j) {
    return "cell (row " + std::to_string(i) + ", column " + std::to_string(j) + ")";
}

const int kSteps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};

// For every cell, the city-block distance in cells to the nearest cell that is
// not part of a stroke (0 or 1, or off the grid): 0 for those cells.
std::vector<int> DistanceToStrokeEdge() {
    std::vector<int> distance(kSize * kSize, -1);
    std::deque<int> queue;
    // Cells off the strokes first, then stroke cells on the grid's border, which
    // have an off-grid cell one step away: the walk takes them in order of distance.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < kSize; ++i) {
            for (int j = 0; j < kSize; ++j) {
                const bool border = i == 0 || j == 0 || i == kSize - 1 || j == kSize - 1;
                if (pass == 0 ? IsStroke(i, j) : !(IsStroke(i, j) && border)) continue;
                distance[i * kSize + j] = pass;
                queue.push_back(i * kSize + j);
            }
        }
    }
    while (!queue.empty()) {
        const int cell = queue.front();
        queue.pop_front();
        for (const auto& step : kSteps) {
            const int i = cell / kSize + step[0], j = cell % kSize + step[1];
            if (!OnGrid(i, j) || distance[i * kSize + j] >= 0) continue;
            distance[i * kSize + j] = distance[cell] + 1;
            queue.push_back(i * kSize + j);
        }
    }
    return distance;
}

// Rule 1: background, recess and stroke heights only.
TEST(EmblemBitmap, HoldsValuesZeroToSixOnly) {
    for (int i = 0; i < kSize; ++i)
        for (int j = 0; j < kSize; ++j)
            EXPECT_LE(At(i, j), kCrest) << Cell(i, j) << " holds " << At(i, j) << ", above the crest height 6";
}

// Rule 2: a blank two-cell margin, and the emblem fills the square inside it.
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

// Rule 3: strokes 10 cells wide, bevelled from an outline of 2 up to a crest of
// 6. Each stroke cell holds 2 plus its distance from the nearest edge of the
// strokes, at most 6. The distance is counted in city-block steps: on a
// straight stroke that is the distance to the nearest side or square end (the
// same as counted in chessboard steps), giving 2,3,4,5,6,6,5,4,3,2 across and
// along the end; on a diagonal that is 10 cells wide along the rows (or, for a
// flat one, the columns) it gives the same rise along the rows (columns).
TEST(EmblemBitmap, BevelsStrokesTenWideFromTwoToSix) {
    const std::vector<int> distance = DistanceToStrokeEdge();
    bool any_crest = false;
    for (int i = 0; i < kSize; ++i) {
        for (int j = 0; j < kSize; ++j) {
            if (!IsStroke(i, j)) continue;
            const int expected = std::min(kCrest, kOutline - 1 + distance[i * kSize + j]);
            EXPECT_EQ(At(i, j), expected) << Cell(i, j) << " lies at city-block distance " << distance[i * kSize + j]
                                          << " from the nearest cell off the strokes, so its height is " << expected;
            any_crest = any_crest || At(i, j) == kCrest;
        }
    }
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
                                             << " long along its row and " << down - up + 1
                                             << " along its column";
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

// Rule 4: recessed areas are enclosed by a one-cell outline of 2.
TEST(EmblemBitmap, OutlinesRecessedAreasWithTwo) {
    for (int i = 0; i < kSize; ++i) {
        for (int j = 0; j < kSize; ++j) {
            if (At(i, j) != kRecess) continue;
            for (const auto& step : kSteps) {
                const int ni = i + step[0], nj = j + step[1];
                ASSERT_TRUE(OnGrid(ni, nj)) << "recessed " << Cell(i, j) << " lies on the grid's border";
                EXPECT_TRUE(At(ni, nj) == kRecess || At(ni, nj) == kOutline)
                    << "recessed " << Cell(i, j) << " touches " << Cell(ni, nj) << ", which holds " << At(ni, nj)
                    << " rather than 1 or 2";
            }
        }
    }
}

// Rule 5: every other cell is background, and the background is the one area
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
