#include "window_pictures.h"

#include <cmath>
#include <vector>

namespace xtest {
namespace {

struct Box {
    int x, y, w, h;
};

// Where a VGA monitor's 4:3 picture goes in a window of w x h.
Box FourThirdsBox(int w, int h) {
    if (w * 3 >= h * 4) {
        const int pw = int(std::lround(h * 4.0 / 3.0));
        return {(w - pw) / 2, 0, pw, h};
    }
    const int ph = int(std::lround(w * 3.0 / 4.0));
    return {0, (h - ph) / 2, w, ph};
}

}  // namespace

bool MayBeLit(int x, int y) {
    if (x % 2 == 0) return false;
    if (y >= kEmblemTop && y <= kEmblemBottom) return y % 2 == 0 && x >= kEmblemLeft && x <= kEmblemRight;
    if (y >= kScrollerTop && y <= kScrollerBottom) return y % 2 == 1;
    return false;
}

std::string CheckPicture(const Picture& shot) {
    const Box box = FourThirdsBox(shot.width, shot.height);
    std::vector<bool> lit(320 * 200, false);
    for (int oy = 0; oy < shot.height; ++oy) {
        for (int ox = 0; ox < shot.width; ++ox) {
            const int b = Brightness(shot.At(ox, oy));
            const bool outside = ox < box.x - 1 || ox > box.x + box.w || oy < box.y - 1 || oy > box.y + box.h;
            if (outside) {
                if (b > kDark)
                    return "lit pixel at " + std::to_string(ox) + "," + std::to_string(oy) + " outside the 4:3 picture";
                continue;
            }
            const double u = (ox - box.x + 0.5) * 320.0 / box.w, v = (oy - box.y + 0.5) * 200.0 / box.h;
            const double fu = u - std::floor(u), fv = v - std::floor(v);
            if (u < 0 || v < 0 || u >= 320 || v >= 200 || fu < 0.25 || fu > 0.75 || fv < 0.25 || fv > 0.75) continue;
            const int x = int(u), y = int(v);
            if (b <= kDark) continue;
            if (!MayBeLit(x, y))
                return "window pixel " + std::to_string(ox) + "," + std::to_string(oy) + " (plane " +
                       std::to_string(x) + "," + std::to_string(y) + ") is lit (" + std::to_string(b) + ")";
            lit[size_t(y) * 320 + size_t(x)] = true;
        }
    }
    int emblem = 0, scroller = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (lit[size_t(y) * 320 + size_t(x)]) (y >= kScrollerTop ? scroller : emblem)++;
    if (emblem < 300 || scroller < 40)
        return "too little shows: " + std::to_string(emblem) + " emblem dots, " + std::to_string(scroller) +
               " scroller dots";
    return "";
}

}  // namespace xtest
