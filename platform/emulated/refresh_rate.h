// The emulated VGA's vertical refresh as an exact fraction: `numerator`
// retraces every `denominator` seconds. A real VGA in mode 13h (and 80x25
// text) refreshes at 25.175 MHz / (800 x 449) = 125875/1796 Hz; the
// emulated one may be told to follow another screen. The intro's frames do
// not depend on it: it sets only when each retrace is due.
#ifndef ZYK_PLATFORM_EMULATED_REFRESH_RATE_H
#define ZYK_PLATFORM_EMULATED_REFRESH_RATE_H

#include <stdint.h>

#include <chrono>
#include <string>

namespace host {

struct RefreshRate {
    uint32_t numerator = 125875;
    uint32_t denominator = 1796;

    constexpr double Hz() const { return double(numerator) / double(denominator); }
};

constexpr RefreshRate kVgaRefresh = {125875, 1796};

constexpr bool operator==(RefreshRate a, RefreshRate b) {
    return uint64_t(a.numerator) * b.denominator == uint64_t(b.numerator) * a.denominator;
}
constexpr bool operator!=(RefreshRate a, RefreshRate b) { return !(a == b); }

// How long `n` retraces last at `rate`, to the nanosecond below; exact from
// the start, so a schedule built on it never drifts.
inline std::chrono::nanoseconds TimeOfRetraces(uint64_t n, RefreshRate rate) {
    const unsigned __int128 ns = (unsigned __int128)n * rate.denominator * 1000000000u / rate.numerator;
    return std::chrono::nanoseconds(int64_t(ns));
}

// The rate of a display mode that draws `dot_clock` pixels a second over
// lines of `line_pixels` (blanking included) and frames of `frame_lines`,
// in lowest terms: 109 MHz / (1712 x 1063) is 59.895 Hz, which a rate in
// whole hertz would round to 60. {0, 1} for a mode with no size, or one
// whose rate does not fit 32-bit terms.
RefreshRate RateOfMode(uint64_t dot_clock, uint64_t line_pixels, uint64_t frame_lines);

// "125875/1796", "60/1": lowest terms, as ffmpeg takes a frame rate.
std::string RateFraction(RefreshRate rate);
// "70.086", "60", "59.94": at most three decimals, no trailing zeros.
std::string RateHz(RefreshRate rate);

// In lowest terms; false where that does not fit 32 bits.
bool InLowestTerms(uint64_t numerator, uint64_t denominator, RefreshRate* rate);

}  // namespace host

#endif
