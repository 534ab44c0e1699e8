// The bridge to the page's script: each call hands over to the ZykPage
// object that page.js defines.
#include "platform/displays/web/web_page.h"

#include <emscripten.h>

#include "platform/command_line/strict_numbers.h"

namespace {

// The retrace crosses as a double because a 64-bit integer has no plain JavaScript number; a
// double is exact up to 2 to the 53rd.
EM_JS(void, JsPictureReady, (int width, int height, double retrace), { ZykPage.pictureReady(width, height, retrace); });
// The array is a view into the program's own memory, not a copy, and spans the whole picture:
// 320x400 gives 512000 bytes, whatever part x, y, w and h name. It is made anew for each call,
// since memory growth detaches older buffers.
EM_JS(void, JsPutRows, (const uint8_t* rgba, int width, int height, int x, int y, int w, int h),
      { ZykPage.putRows(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height, x, y, w, h); });
EM_JS(void, JsSaveScreenshot, (const uint8_t* rgba, int width, int height),
      { ZykPage.saveRgba(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height); });
EM_JS(void, JsDescribe, (const char* text), { ZykPage.describe(UTF8ToString(text)); });
EM_JS(void, JsEnded, (int code), { ZykPage.ended(code); });
EM_JS(void, JsRestart, (), { ZykPage.restart(); });
// ?clock= into `buffer` (ZykPage.copyParameter); -1 when there is none.
EM_JS(int, JsClockParameter, (char* buffer, int size),
      { return ZykPage.copyParameter(ZykPage.clockParameter(), buffer, size); });
EM_JS(void, JsWarnClock, (),
      { console.warn('zyk: ignoring clock=' + JSON.stringify(ZykPage.clockParameter()) + ': it takes HH:MM:SS.hh'); });
EM_JS(int, JsHidden, (), { return document.hidden ? 1 : 0; });
EM_JS(int, JsHoldsAfter, (double retrace), { return ZykPage.holdsAfter(retrace) ? 1 : 0; });
// Asyncify suspends the C++ stack until the promise settles. Meanwhile the page can call the
// exported functions, so a caller's globals may have changed when the wait returns.
EM_ASYNC_JS(void, JsUntilVisible, (), { await ZykPage.untilVisible(); });
EM_ASYNC_JS(void, JsUntilRetrace, (double n), { await ZykPacing.untilRetrace(n); });
EM_ASYNC_JS(void, JsUntilRestart, (double ms), { await ZykPage.untilRestart(ms); });
EM_ASYNC_JS(void, JsUntilReleased, (), { await ZykPage.untilReleased(); });

}  // namespace

namespace host {
namespace page {

void PictureReady(int width, int height, uint64_t retrace) { JsPictureReady(width, height, double(retrace)); }
void PutRows(const uint8_t* rgba, int width, int height, int x, int y, int w, int h) {
    JsPutRows(rgba, width, height, x, y, w, h);
}
void SaveScreenshot(const uint8_t* rgba, int width, int height) { JsSaveScreenshot(rgba, width, height); }
void Describe(const char* text) { JsDescribe(text); }
void Ended(uint8_t code) { JsEnded(code); }
// RequestRestart sets its flag before this call, so the loop in ShowEnd finds it set on waking.
void Restart() { JsRestart(); }
int FixedClock() {
    // Read once: a restart keeps the run's clock and warns no more.
    static int fixed = -2;
    // -2 means not read yet, which keeps it apart from -1, a finished reading that fixed no time.
    if (fixed != -2) return fixed;
    char text[32];
    int32_t centiseconds = -1;
    // Without a parameter the parser is skipped and -1 stands, with no warning. A time of
    // 00:01:00.50 gives 6050.
    if (JsClockParameter(text, sizeof text) == 0 && !command_line::ParseTimeOfDay(text, &centiseconds)) {
        JsWarnClock();
        // Set again so that the result does not depend on what a failed parse left here.
        centiseconds = -1;
    }
    return fixed = centiseconds;
}
bool Hidden() { return JsHidden() != 0; }
bool HoldsAfter(uint64_t retrace) { return JsHoldsAfter(double(retrace)) != 0; }
void UntilVisible() { JsUntilVisible(); }
void UntilRetrace(uint64_t n) { JsUntilRetrace(double(n)); }
void UntilRestart(double ms) { JsUntilRestart(ms); }
void UntilReleased() { JsUntilReleased(); }

}  // namespace page
}  // namespace host
