// What the C++ side of zyk.html asks of the page's script (page.js). The
// Until... calls return to the browser and come back when the page says so
// (Asyncify).
#ifndef ZYK_PLATFORM_DISPLAYS_WEB_WEB_PAGE_H
#define ZYK_PLATFORM_DISPLAYS_WEB_WEB_PAGE_H

#include <stdint.h>

namespace host {
namespace page {

// A new picture of width x height, the screen after `retrace`: the page
// draws it at once when it paces the run by the display, else the latest at
// its next animation frame (ZykDrawPicture).
void PictureReady(int width, int height, uint64_t retrace);
// The rectangle at (x, y), w x h, of a width x height RGBA picture for the canvas.
void PutRows(const uint8_t* rgba, int width, int height, int x, int y, int w, int h);
// The emulated screen's picture of width x height RGBA pixels, to be saved.
void SaveScreenshot(const uint8_t* rgba, int width, int height);
// What the screen shows, in words (UTF-8), for the canvas's label.
void Describe(const char* text);
// The run ended with this exit code; the page says so below the picture.
void Ended(uint8_t code);
// A new run may start: wakes UntilRestart.
void Restart();
// The time of day that ?clock= fixes, in centiseconds since midnight, or -1.
int FixedClock();
bool Hidden();
// Whether a test asked the page to hold the run after this retrace.
bool HoldsAfter(uint64_t retrace);

void UntilVisible();
// Until retrace `n` is due by the page's pace.
void UntilRetrace(uint64_t n);
// Until Restart, or at most `ms` milliseconds (never, when negative).
void UntilRestart(double ms);
// Until the test that holds the run lets go.
void UntilReleased();

}  // namespace page
}  // namespace host

#endif
