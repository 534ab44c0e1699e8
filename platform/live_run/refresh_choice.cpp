/*
 * Works out the rate a live run is paced at. ChoosePace starts from a Pace holding the VGA's rate
 * and returns it unchanged unless a fixed rate was asked for or the display's reported rate passes
 * BelievableDisplayRate and, for the default choice, the tolerance test.
 */
#include "platform/live_run/refresh_choice.h"

#include <cmath>
#include <cstdio>

namespace host {
namespace {

// Displays refresh somewhere in here; anything else is a bad report.
constexpr double kSlowestDisplayHz = 20;
constexpr double kFastestDisplayHz = 1000;
// How far the display's pace may be from the VGA's to be the default.
constexpr double kDefaultTolerance = 0.03;

}  // namespace

bool BelievableDisplayRate(RefreshRate display) {
    if (display.numerator == 0 || display.denominator == 0) return false;
    return display.Hz() >= kSlowestDisplayHz && display.Hz() <= kFastestDisplayHz;
}

int RefreshesPerFrame(RefreshRate display) {
    const double vga = kVgaRefresh.Hz(), hz = display.Hz();
    int best = 1;
    // Past half the VGA's rate a larger k only moves further away, so the loop ends there. At 144
    // Hz, k = 2 gives 72 Hz and wins over 144, 48 and 36.
    for (int k = 2; hz / k > vga / 2; ++k)
        if (std::fabs(hz / k - vga) < std::fabs(hz / best - vga)) best = k;
    return best;
}

Pace ChoosePace(RefreshChoice choice, RefreshRate display) {
    Pace pace;
    switch (choice.kind) {
    case RefreshChoice::kVga: return pace;
    case RefreshChoice::kFixed: pace.rate = choice.rate; return pace;
    case RefreshChoice::kDefault:
    case RefreshChoice::kDisplay: break;
    }
    if (!BelievableDisplayRate(display)) {
        // An unknown rate is flagged just when the display's pace was asked for; the default falls
        // back without a word.
        pace.display_unknown = choice.kind == RefreshChoice::kDisplay;
        return pace;
    }
    const int k = RefreshesPerFrame(display);
    // Scaling the denominator keeps the rate an exact fraction: 144/1 with k = 2 becomes 144/2.
    const RefreshRate own = {display.numerator, display.denominator * uint32_t(k)};
    // 72 Hz is 2.7% above the VGA's rate and is taken; 75 Hz is 7% above and is not.
    if (choice.kind == RefreshChoice::kDefault && std::fabs(own.Hz() / kVgaRefresh.Hz() - 1) > kDefaultTolerance)
        return pace;
    pace.rate = own;
    pace.refreshes_per_frame = k;
    return pace;
}

void SayDisplayRateUnknown() {
    std::fprintf(stderr, "zyk: the display does not say its refresh rate; keeping the VGA's %s Hz\n",
                 RateHz(kVgaRefresh).c_str());
}

}  // namespace host
