// The page's pace by the rule every live display follows (refresh_choice.h):
// ?refresh= or the page's buttons make the choice, the page's script says
// what rate it measured the display at, and the answer both tells the script
// when retraces fall due and sets the emulated VGA's refresh, so that the
// DOS clock and the text cursor's blink keep the pictures' time.
#include "platform/displays/web/web_pace.h"

#include <emscripten.h>

#include <cmath>

#include "platform/command_line/option_values.h"
#include "platform/emulated/emulated_pc.h"
#include "platform/live_run/refresh_choice.h"

namespace host {
namespace {

// ?refresh= into `buffer` (ZykPage.copyParameter); -1 when there is none.
EM_JS(int, JsRefreshParameter, (char* buffer, int size),
      { return ZykPage.copyParameter(new URLSearchParams(location.search).get('refresh'), buffer, size); });
EM_JS(void, JsWarnRefresh, (), {
    console.warn('zyk: ignoring refresh=' + JSON.stringify(new URLSearchParams(location.search).get('refresh')) +
                 ': it takes vga, display or a rate from 50 to 250 Hz');
});

struct PageChoice {
    RefreshChoice choice;
    RefreshRate display = {0, 1};  // not known until measured
    Pace pace;
};

// Read once: a restart keeps the choice and warns no more.
PageChoice& Current() {
    static bool read = false;
    static PageChoice current;
    if (read) return current;
    read = true;
    char text[32];
    if (JsRefreshParameter(text, sizeof text) == 0 && !command_line::ParseRefreshChoice(text, &current.choice))
        JsWarnRefresh();
    current.pace = ChoosePace(current.choice, current.display);
    return current;
}

void Choose() {
    PageChoice& current = Current();
    current.pace = ChoosePace(current.choice, current.display);
    SetRefresh(current.pace.rate);
}

}  // namespace

void FollowPagePace() { SetRefresh(Current().pace.rate); }

}  // namespace host

extern "C" {

// The display's rate as the page measured it, in hertz (0: not known); to
// the millihertz, as finely as a second of animation frames tells it.
EMSCRIPTEN_KEEPALIVE void ZykDisplayMeasured(double hz) {
    host::Current().display = {hz > 0 && hz < 4e6 ? uint32_t(std::lround(hz * 1000)) : 0, 1000};
    host::Choose();
}

// A button's choice: 1 the VGA's pace, 2 the display's.
EMSCRIPTEN_KEEPALIVE void ZykChoosePace(int kind) {
    host::Current().choice = {kind == 2 ? host::RefreshChoice::kDisplay : host::RefreshChoice::kVga, host::kVgaRefresh};
    host::Choose();
}

// The pace in force: its rate, and how many of the display's frames each
// retrace takes (0: by the page's clock).
EMSCRIPTEN_KEEPALIVE double ZykPaceHz() { return host::Current().pace.rate.Hz(); }
EMSCRIPTEN_KEEPALIVE int ZykPaceFrames() { return host::Current().pace.refreshes_per_frame; }
// 0 the default, 1 the VGA's, 2 the display's, 3 a rate of its own.
EMSCRIPTEN_KEEPALIVE int ZykPaceChoice() { return int(host::Current().choice.kind); }
// Asked for the display's pace where the display's rate is not known.
EMSCRIPTEN_KEEPALIVE int ZykPaceDisplayUnknown() { return host::Current().pace.display_unknown ? 1 : 0; }
// The display's rate as the rule believes it, 0 where it does not.
EMSCRIPTEN_KEEPALIVE double ZykDisplayHz() {
    const host::RefreshRate display = host::Current().display;
    return host::BelievableDisplayRate(display) ? display.Hz() : 0;
}
EMSCRIPTEN_KEEPALIVE double ZykVgaHz() { return host::kVgaRefresh.Hz(); }
// The display's own pace (what the display's button offers), 0 while unknown.
EMSCRIPTEN_KEEPALIVE double ZykDisplayPaceHz() {
    const host::Pace own =
        host::ChoosePace({host::RefreshChoice::kDisplay, host::kVgaRefresh}, host::Current().display);
    return own.refreshes_per_frame ? own.rate.Hz() : 0;
}

}  // extern "C"
