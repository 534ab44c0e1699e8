// How every display blows the emulated screen's picture up to its 4:3
// rectangle on the CPU: the window without a GPU, the screensaver, the
// screenshots and the page's canvas rows. Sharp scaling, the same result the
// window's GPU gives with a whole-pixel nearest-neighbour blow-up followed
// by one linear pass, so that every display shows the same levels.
#ifndef ZYK_PLATFORM_DISPLAYS_SHARP_SCALING_H
#define ZYK_PLATFORM_DISPLAYS_SHARP_SCALING_H

#include <stdint.h>

#include <vector>

#include "platform/emulated/four_thirds.h"

namespace host {

// The part of `a` inside `b`: no width or height where they do not overlap.
Rectangle Intersection(const Rectangle& a, const Rectangle& b);
bool SameRectangle(const Rectangle& a, const Rectangle& b);

// Scales pictures of one size to another. Each source pixel becomes a block
// of whole output pixels in one colour; only a boundary row or column of
// output pixels mixes the two neighbours, which evens out blocks that
// cannot all be the same size (1.2 rows per row at 4:3).
class SharpScaler {
public:
    // A run of output rows, first to end - 1.
    struct Rows {
        int first, end;
    };

    // For source pictures of sw x sh into dw x dh (each at least 1), all of
    // the output. A new size forgets the last picture.
    void Prepare(int sw, int sh, int dw, int dh);
    // Only this part of the output is written from now on (in output
    // pixels, cut to the output), so that the cost follows what can be seen,
    // not the output's size. A new part forgets the last picture.
    void Clip(Rectangle part);
    // The next Scale writes every row (the destination has lost them).
    void Forget() { remembered_ = false; }
    // src: sw * sh pixels, 0xAARRGGBB or any layout of four 8-bit channels;
    // dst: the clipped part's rows (all dh rows of dw pixels unless clipped)
    // in the same layout, dst_pitch bytes apart, from the part's top left
    // pixel, holding the last call's output. Writes only the output rows
    // that source rows changed since then have a part in, and returns them
    // (in output rows).
    std::vector<Rows> Scale(const uint32_t* src, uint8_t* dst, int dst_pitch);
    // The part Scale writes.
    const Rectangle& part() const { return part_; }

    // One output column's or row's source: pixels a and b, b weighted
    // weight / 256.
    struct Tap {
        int a, b;
        int weight;
    };
    const std::vector<Tap>& rows() const { return rows_; }

private:
    int sw_ = 0, sh_ = 0, dw_ = 0, dh_ = 0;
    std::vector<Tap> columns_, rows_;
    Rectangle part_ = {0, 0, 0, 0};    // the output written
    std::vector<uint32_t> wide_rows_;  // each source row scaled across the part, sh x part_.w
    std::vector<uint32_t> last_;       // the last source picture
    std::vector<uint8_t> changed_;     // per source row
    bool remembered_ = false;
};

}  // namespace host

#endif
