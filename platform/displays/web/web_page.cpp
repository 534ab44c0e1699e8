// The bridge to the page's script: each call hands over to the ZykPage
// object that page.js defines.
#include "platform/displays/web/web_page.h"

#include <emscripten.h>

namespace {

EM_JS(void, JsPresent, (const uint8_t* rgba, int width, int height, double retrace),
      { ZykPage.present(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height, retrace); });
EM_JS(void, JsEnded, (int code), { ZykPage.ended(code); });
EM_JS(void, JsRestart, (), { ZykPage.restart(); });
EM_JS(int, JsFixedClock, (), { return ZykPage.fixedClock(); });
EM_JS(int, JsHidden, (), { return document.hidden ? 1 : 0; });
EM_JS(int, JsHoldsAfter, (double retrace), { return ZykPage.holdsAfter(retrace) ? 1 : 0; });
EM_ASYNC_JS(void, JsUntilVisible, (), { await ZykPage.untilVisible(); });
EM_ASYNC_JS(void, JsUntilRestart, (double ms), { await ZykPage.untilRestart(ms); });
EM_ASYNC_JS(void, JsUntilReleased, (), { await ZykPage.untilReleased(); });

}  // namespace

namespace host {
namespace page {

void Present(const uint8_t* rgba, int width, int height, uint64_t retrace) {
    JsPresent(rgba, width, height, double(retrace));
}
void Ended(uint8_t code) { JsEnded(code); }
void Restart() { JsRestart(); }
int FixedClock() { return JsFixedClock(); }
bool Hidden() { return JsHidden() != 0; }
bool HoldsAfter(uint64_t retrace) { return JsHoldsAfter(double(retrace)) != 0; }
void UntilVisible() { JsUntilVisible(); }
void UntilRestart(double ms) { JsUntilRestart(ms); }
void UntilReleased() { JsUntilReleased(); }

}  // namespace page
}  // namespace host
