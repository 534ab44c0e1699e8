/*
 * Maps between window pixels and the 320x200 plane, to judge screenshots and to find which frame
 * of a run they show. Everything starts from the centred 4:3 box computed for the window's size.
 * The two checks go from each window pixel back to a plane pixel and ask whether the intro may
 * light it. Sampling goes the other way, one window pixel for each plane pixel, and its bytes are
 * what the frame search compares with a replayed run.
 */
#include "window_pictures.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/capture/recorded_run.h"
#include "platform/emulated/screen_picture.h"

namespace xtest {
namespace {

// In window pixels; x + w and y + h are the first column and row past the picture.
struct Box {
    int x, y, w, h;
};

// Where a VGA monitor's 4:3 picture goes in a window of w x h.
Box FourThirdsBox(int w, int h) {
    // A window at least as wide as 4:3 gets bars left and right, otherwise above and below.
    // 1600x900 gives a 1200x900 box at x 200; 1200x1000 gives 1200x900 at y 50.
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
    // The two bands share no row, so a row within the emblem's is settled here.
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
            // One pixel of slack on each side: the column or row just beyond the box is not held
            // to be black, and the range test on u and v below then drops it.
            const bool outside = ox < box.x - 1 || ox > box.x + box.w || oy < box.y - 1 || oy > box.y + box.h;
            if (outside) {
                if (b > kDark)
                    return "lit pixel at " + std::to_string(ox) + "," + std::to_string(oy) + " outside the 4:3 picture";
                continue;
            }
            // The pixel's centre in plane coordinates. In a 1280x960 box a plane pixel is 4 wide:
            // of window columns 4 to 7, u is 1.125, 1.375, 1.625 and 1.875, so only columns 5 and
            // 6 are judged, for plane column 1.
            const double u = (ox - box.x + 0.5) * 320.0 / box.w, v = (oy - box.y + 0.5) * 200.0 / box.h;
            const double fu = u - std::floor(u), fv = v - std::floor(v);
            // The range test must come before the casts, which round towards zero: u = -0.125
            // would pass as column 0.
            if (u < 0 || v < 0 || u >= 320 || v >= 200 || fu < 0.25 || fu > 0.75 || fv < 0.25 || fv > 0.75) continue;
            const int x = int(u), y = int(v);
            if (b <= kDark) continue;
            if (!MayBeLit(x, y))
                return "window pixel " + std::to_string(ox) + "," + std::to_string(oy) + " (plane " +
                       std::to_string(x) + "," + std::to_string(y) + ") is lit (" + std::to_string(b) + ")";
            // Marks the plane pixel, so a dot covering several window pixels counts once and the
            // limits below hold at any window size.
            lit[size_t(y) * 320 + size_t(x)] = true;
        }
    }
    int emblem = 0, scroller = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (lit[size_t(y) * 320 + size_t(x)]) (y >= kScrollerTop ? scroller : emblem)++;
    // A wholly black window passes every test above; these minimums reject it.
    if (emblem < 300 || scroller < 40)
        return "too little shows: " + std::to_string(emblem) + " emblem dots, " + std::to_string(scroller) +
               " scroller dots";
    return "";
}

std::string CheckScreenPart(const Picture& screen, int left, int top, int w, int h) {
    // The box comes from the whole window's size, not from the part on the screen, so the plane's
    // scale stays right when most of it is cut off.
    const Box box = FourThirdsBox(w, h);
    int lit = 0;
    for (int sy = 0; sy < screen.height; ++sy) {
        for (int sx = 0; sx < screen.width; ++sx) {
            // With left at -11200, screen column 0 is window column 11200.
            const int ox = sx - left, oy = sy - top;
            if (ox < 0 || oy < 0 || ox >= w || oy >= h) continue;
            const int b = Brightness(screen.At(sx, sy));
            const std::string where = "screen pixel " + std::to_string(sx) + "," + std::to_string(sy);
            if (ox < box.x - 1 || ox > box.x + box.w || oy < box.y - 1 || oy > box.y + box.h) {
                if (b > kDark) return where + " is lit outside the 4:3 picture";
                continue;
            }
            const double u = (ox - box.x + 0.5) * 320.0 / box.w, v = (oy - box.y + 0.5) * 200.0 / box.h;
            const double fu = u - std::floor(u), fv = v - std::floor(v);
            if (u < 0 || v < 0 || u >= 320 || v >= 200 || fu < 0.25 || fu > 0.75 || fv < 0.25 || fv > 0.75) continue;
            if (b <= kDark) continue;
            if (!MayBeLit(int(u), int(v)))
                return where + " (plane " + std::to_string(int(u)) + "," + std::to_string(int(v)) + ") is lit";
            // Counts screen pixels, not dots: the visible part may hold few dots, so one lit pixel
            // is enough.
            ++lit;
        }
    }
    return lit ? "" : "none of the intro's dots shows";
}

bool SamplePlane(const Picture& shot, std::vector<uint8_t>* rgb, std::string* why) {
    const Box box = FourThirdsBox(shot.width, shot.height);
    // A 500x420 window has a 500x375 box and is refused, with *rgb left as it was.
    if (box.w < 2 * 320 || box.h < 2 * 200) {
        *why = "a 4:3 box of " + std::to_string(box.w) + "x" + std::to_string(box.h) + " is too small to sample";
        return false;
    }
    // A pixel at least two wide: the window pixel under its middle lies
    // wholly within it, so the sharp scaler gives it that colour alone.
    rgb->clear();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // In a 1280x960 box, plane pixel 1,1 is read at 6,7 from the box's corner. Rows follow
            // one another, so pixel x,y starts at byte (y * 320 + x) * 3, the order FrameShowing
            // reads.
            const uint8_t* pixel = shot.At(box.x + int((x + 0.5) * box.w / 320), box.y + int((y + 0.5) * box.h / 200));
            rgb->insert(rgb->end(), pixel, pixel + 3);
        }
    return true;
}

int64_t FrameShowing(ClockTime clock, const std::vector<uint8_t>& rgb, int64_t first, int64_t last, std::string* why) {
    host::RunScript script;
    script.clock = clock;
    // 0 means none, so `first` must be at least 1 for every match to be reported.
    int64_t found = 0, nearest = 0;
    // One more than the pixel count, so that even a frame differing everywhere becomes the first
    // nearest.
    size_t fewest = rgb.size() / 3 + 1;
    int differs_at = -1;  // the nearest frame's first pixel that differs
    uint8_t ours[3] = {}, theirs[3] = {};
    const host::RunSummary run = host::RecordRun(script, last, 0, [&](int64_t frame) {
        if (frame < first) return true;
        const host::IndexedPicture screen = host::CaptureScreen();
        // A screen in another mode, or an rgb of another size, is never compared and leaves
        // `nearest` alone.
        if (screen.width != 320 || screen.height != 200 || rgb.size() != 320 * 200 * 3) return true;
        size_t differing = 0;
        int at = -1;
        // Gives up on a frame as soon as it is no better than the nearest so far.
        for (int k = 0; k < 320 * 200 && differing < fewest; ++k) {
            const uint8_t* colour = screen.palette[screen.pixels[size_t(k)]];
            if (colour[0] == rgb[size_t(k) * 3] && colour[1] == rgb[size_t(k) * 3 + 1] &&
                colour[2] == rgb[size_t(k) * 3 + 2])
                continue;
            if (at < 0) {
                at = k;
                std::copy(colour, colour + 3, theirs);
                std::copy(&rgb[size_t(k) * 3], &rgb[size_t(k) * 3] + 3, ours);
            }
            ++differing;
        }
        // On a tie the earlier frame stays.
        if (differing >= fewest) return true;
        fewest = differing;
        nearest = frame;
        differs_at = at;
        if (differing == 0) found = frame;
        return differing != 0;
    });
    if (found) return found;
    auto text = [](const uint8_t* c) {
        char s[16];
        std::snprintf(s, sizeof s, "%02x%02x%02x", c[0], c[1], c[2]);
        return std::string(s);
    };
    *why = "no frame from " + std::to_string(first) + " to " + std::to_string(last) + " of the run at that clock (" +
           run.tint + " tint, message " + std::to_string(run.message) + ") shows it";
    // Still 0 if no frame could be compared. Otherwise the pixel's index is split into column and
    // row: 3205 is 5,10.
    if (nearest)
        *why += "; the nearest, frame " + std::to_string(nearest) + ", differs in " + std::to_string(fewest) +
                " pixels, the first at " + std::to_string(differs_at % 320) + "," + std::to_string(differs_at / 320) +
                ": " + text(ours) + " in the window, " + text(theirs) + " in the capture";
    return 0;
}

}  // namespace xtest
