// make_emblem: derives the 64x64 ZYK emblem from its stroke outline and prints
// the C++ source of effects/emblem_bitmap.cpp.
//
// The outline is a handful of convex polygons of strokes 10 cells wide, laid
// out in the 60x60 square inside a two-cell margin: a tall Z on the left, a Y
// above a K on the right, on a blank background so that their outlines read
// at a glance. Every cell of the strokes gets 2 + (its city-block distance in
// cells to the nearest cell outside them - 1), at most 6; every other cell is
// 0. Recessed areas (1) are allowed where an outline of 2 closes them in; the
// letters leave no such room, so there are none. On straight strokes the city-block distance is the distance to the
// nearest side or end; on the diagonals, which are steep (Z, Y, the K's arms
// at 45 degrees) and cut 10 cells wide along the rows, it is the distance
// along the row, so they rise 2,3,4,5,6,6,5,4,3,2 as well.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/output_file.h"
#include "platform/os/pipe_signal.h"
#include "platform/command_line/command_line.h"

namespace {

const char kUsage[] =
    "usage: make_emblem [OUTPUT.cpp]\n"
    "Derives the 64x64 ZYK emblem from its stroke outline and prints the C++\n"
    "source of effects/emblem_bitmap.cpp, or writes it to OUTPUT.cpp (through\n"
    "a temporary file renamed into place).\n"
    "\n"
    "  --help     this text\n"
    "  --version  the version number\n"
    "\n"
    "Regenerate the committed table from the repository root with\n"
    "  make_emblem effects/emblem_bitmap.cpp\n";

constexpr int kSize = 64;                   // cells per side of the picture
constexpr int kMargin = 2;                  // blank cells around the square
constexpr int kArea = kSize - 2 * kMargin;  // 60: the square the letters fill
constexpr int kStroke = 10;                 // stroke width in cells
constexpr int kOutline = 2;                 // value of a stroke's edge cells
constexpr int kCrest = 6;                   // value of a stroke's top
constexpr int kRecess = 1;                  // value of a flat recessed area

// A point in square coordinates: x = column - 2, y = row - 2; cell (x, y)
// covers [x, x+1) x [y, y+1).
struct Point {
    double x, y;
};

// A convex polygon, its corners in order (either way round).
using Polygon = std::vector<Point>;

Polygon Box(double left, double top, double right, double bottom) {
    return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

// The letters. Widths: Z 28, gap 2, Y and K 30; heights: Z 60, Y 29, gap 2, K 29.
std::vector<Polygon> StrokeOutline() {
    std::vector<Polygon> shapes;

    // Z: two bars 10 deep and a steep diagonal cut 10 wide along the rows,
    // from under the top bar's right end to over the bottom bar's left end.
    constexpr double kZRight = 28;
    shapes.push_back(Box(0, 0, kZRight, kStroke));
    shapes.push_back(Box(0, kArea - kStroke, kZRight, kArea));
    shapes.push_back(
        {{kZRight - kStroke, kStroke}, {kZRight, kStroke}, {kStroke, kArea - kStroke}, {0, kArea - kStroke}});

    // Y: two arms 10 wide along the rows, each moving in one column every two
    // rows, meet over a stem 10 wide in the middle of columns 30..59.
    constexpr double kLeft = 30;
    constexpr double kMid = 45;
    constexpr double kYBottom = 29;
    constexpr double kFork = 2 * (kMid - kStroke / 2 - kLeft);  // 20: arms reach the stem
    shapes.push_back({{kLeft, 0}, {kLeft + kStroke, 0}, {kMid + kStroke / 2, kFork}, {kMid - kStroke / 2, kFork}});
    shapes.push_back({{kArea - kStroke, 0}, {kArea, 0}, {kMid + kStroke / 2, kFork}, {kMid - kStroke / 2, kFork}});
    shapes.push_back(Box(kMid - kStroke / 2, kFork - 1, kMid + kStroke / 2, kYBottom));

    // K: a stem on the left and two 45-degree arms, 10 wide along the rows,
    // from its middle to the top and bottom right corners.
    constexpr double kKTop = kYBottom + 2;
    constexpr double kKHeight = kArea - kKTop;  // 29
    shapes.push_back(Box(kLeft, kKTop, kLeft + kStroke, kArea));
    // The upper arm ends in the stem where its right edge reaches the stem's right edge.
    constexpr double kArmDrop = kArea - kLeft - kStroke;  // 20
    shapes.push_back({{kArea - kStroke, kKTop},
                      {kArea, kKTop},
                      {kArea - kArmDrop, kKTop + kArmDrop},
                      {kArea - kArmDrop - kStroke, kKTop + kArmDrop}});
    shapes.push_back({{kArea - kStroke, kKTop + kKHeight},
                      {kArea, kKTop + kKHeight},
                      {kArea - kArmDrop, kKTop + kKHeight - kArmDrop},
                      {kArea - kArmDrop - kStroke, kKTop + kKHeight - kArmDrop}});
    return shapes;
}

// Whether a convex polygon holds the point. Callers nudge their sample points
// off the cell centres so that no point lies on an edge: an edge through a row
// of centres then takes the cells on one side only, the same on every row.
bool Holds(const Polygon& shape, double x, double y) {
    bool any_left = false, any_right = false;
    for (size_t k = 0; k < shape.size(); ++k) {
        const Point& a = shape[k];
        const Point& b = shape[(k + 1) % shape.size()];
        double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        if (cross < 0) any_left = true;
        if (cross > 0) any_right = true;
    }
    return !(any_left && any_right);
}

using Picture = std::vector<int>;  // kSize * kSize values, row by row

Picture MakeEmblem() {
    const std::vector<Polygon> shapes = StrokeOutline();

    // The raised cells: the letters.
    std::vector<bool> raised(kSize * kSize, false);
    for (int y = 0; y < kArea; ++y) {
        for (int x = 0; x < kArea; ++x) {
            bool on = false;
            const double px = x + 0.5 - 1e-6, py = y + 0.5 + 3e-7;
            for (const Polygon& shape : shapes) on = on || Holds(shape, px, py);
            raised[(y + kMargin) * kSize + x + kMargin] = on;
        }
    }

    // City-block distance from every raised cell to the nearest other cell,
    // by a breadth-first walk out from all the other cells at once.
    std::vector<int> distance(kSize * kSize, -1);
    std::deque<int> queue;
    for (int cell = 0; cell < kSize * kSize; ++cell) {
        if (!raised[cell]) {
            distance[cell] = 0;
            queue.push_back(cell);
        }
    }
    while (!queue.empty()) {
        const int cell = queue.front();
        queue.pop_front();
        const int i = cell / kSize, j = cell % kSize;
        const int next[4][2] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
        for (const auto& n : next) {
            if (n[0] < 0 || n[0] >= kSize || n[1] < 0 || n[1] >= kSize) continue;
            const int neighbour = n[0] * kSize + n[1];
            if (distance[neighbour] >= 0) continue;
            distance[neighbour] = distance[cell] + 1;
            queue.push_back(neighbour);
        }
    }

    Picture picture(kSize * kSize, 0);
    for (int i = kMargin; i < kSize - kMargin; ++i) {
        for (int j = kMargin; j < kSize - kMargin; ++j) {
            const int cell = i * kSize + j;
            picture[cell] = raised[cell] ? std::min(kCrest, kOutline - 1 + distance[cell]) : 0;
        }
    }
    return picture;
}

// The rules the effect relies on, checked before anything is written.
std::string Fault(const Picture& picture) {
    std::ostringstream fault;
    auto at = [&](int i, int j) { return picture[i * kSize + j]; };
    for (int i = 0; i < kSize; ++i) {
        for (int j = 0; j < kSize; ++j) {
            const int v = at(i, j);
            const bool margin = i < kMargin || j < kMargin || i >= kSize - kMargin || j >= kSize - kMargin;
            if (v < 0 || v > kCrest || (margin && v != 0)) {
                fault << "cell (" << i << "," << j << ") holds " << v;
                return fault.str();
            }
            if (v != kRecess) continue;
            const int next[4][2] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
            for (const auto& n : next) {
                const int w = at(n[0], n[1]);
                if (w != kRecess && w != kOutline) {
                    fault << "recessed cell (" << i << "," << j << ") touches " << w;
                    return fault.str();
                }
            }
        }
    }
    return "";
}

std::string Source(const Picture& picture) {
    std::ostringstream out;
    out << "// Generated by tools/make_emblem; do not edit by hand.\n"
           "// The 64x64 ZYK emblem, one row of cells a line: 0 is background, 2 to 6\n"
           "// the bevelled strokes of the letters, 2 at their edges and 6 on top\n"
           "// (1 would be a recessed area inside an outline of 2: the letters leave\n"
           "// room for none).\n"
           "// To regenerate, from the repository root:\n"
           "//   cmake --build build --target make_emblem\n"
           "//   build/make_emblem effects/emblem_bitmap.cpp\n"
           "#include \"effects/effects.h\"\n"
           "\n"
           "// One row of cells a line.\n"
           "// clang-format off\n"
           "const uint8_t EmblemBitmap[64 * 64] = {\n";
    for (int i = 0; i < kSize; ++i) {
        out << "    ";
        for (int j = 0; j < kSize; ++j) out << picture[i * kSize + j] << (j + 1 < kSize ? "," : ",\n");
    }
    out << "};\n"
           "// clang-format on\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    host::TakeBrokenPipesAsErrors();
    if (const int answered = command_line::AnswerHelpOrVersion(argc, argv, "make_emblem", kUsage); answered >= 0)
        return answered;
    if (argc > 2) return command_line::UsageError("make_emblem", "too many arguments");
    std::string output;
    if (argc == 2) {
        const std::string argument = argv[1];
        if (argument.empty() || argument[0] == '-')
            return command_line::UsageError("make_emblem", "bad argument " + command_line::Quoted(argument));
        output = argument;
    }

    const Picture picture = MakeEmblem();
    const std::string fault = Fault(picture);
    if (!fault.empty()) {
        std::fprintf(stderr, "make_emblem: the outline breaks the emblem's rules: %s\n", fault.c_str());
        return 1;
    }
    const std::string text = Source(picture);
    if (output.empty()) {
        std::fputs(text.c_str(), stdout);
        return command_line::PrintedToStdout("make_emblem");
    }
    std::string error;
    if (host::WriteWholeFile(output, text, &error)) return 0;
    std::fprintf(stderr, "make_emblem: %s\n", error.c_str());
    return 1;
}
