// Reading the intro's picture back from a screenshot of a window it draws
// in: where it may be lit, and whether it is sharp and 4:3.
#ifndef ZYK_TESTS_WINDOW_WINDOW_PICTURES_H
#define ZYK_TESTS_WINDOW_WINDOW_PICTURES_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "x_session.h"

namespace xtest {

// The intro's picture, as it lights the 320x200 plane: the emblem's dots at
// odd columns of even rows within its box, the scroller's at odd columns of
// the odd rows 183 to 197, nothing else.
constexpr int kEmblemLeft = 89, kEmblemRight = 239, kEmblemTop = 10, kEmblemBottom = 160;
constexpr int kScrollerTop = 183, kScrollerBottom = 197;
bool MayBeLit(int x, int y);

inline int Brightness(const uint8_t* rgb) { return std::max({rgb[0], rgb[1], rgb[2]}); }
constexpr int kDark = 2;  // no intro colour this dim but black; no blur this faint

// Checks the window's picture: black outside the 4:3 box; inside it, each
// window pixel whose centre lies in the middle half of a plane pixel (both
// ways) is that pixel's colour alone, so it must be dark where the intro
// lights nothing. That holds only at the right size, place and shape, and
// only if scaling is sharp (a blurred picture bleeds into its neighbours).
// Returns what is wrong, or "" when the picture is right and shows enough of
// the emblem and the scroller.
std::string CheckPicture(const Picture& shot);

// Checks what the screen shows of a window of w x h whose top left lies at
// left, top on it (negative where it hangs off the screen's top or left
// edge), as CheckPicture does a whole window. Returns what is wrong, or ""
// when it is right and some of the intro's dots show.
std::string CheckScreenPart(const Picture& screen, int left, int top, int w, int h);

// The 320x200 plane as the window shows it, red, green and blue a pixel:
// each pixel's colour at its middle in the 4:3 box. Only a box at least
// twice the plane's size both ways gives every pixel a window pixel of its
// own colour alone; for a smaller one, *why says so and the answer is false.
bool SamplePlane(const Picture& shot, std::vector<uint8_t>* rgb, std::string* why);

// Where the run that powers on at `clock` shows `rgb` (the plane as
// SamplePlane gives it) exactly: the first such frame from `first` to
// `last`, as zyk-capture numbers them, or 0 with *why saying how near the
// nearest came.
int64_t FrameShowing(ClockTime clock, const std::vector<uint8_t>& rgb, int64_t first, int64_t last, std::string* why);

}  // namespace xtest

#endif
