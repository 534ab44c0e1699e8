/*
 * Reduces refresh rates to 32-bit fractions in lowest terms and formats them as text, either as a
 * fraction or in hertz.
 */
#include "platform/emulated/refresh_rate.h"

#include <cstdio>
#include <numeric>

namespace host {

bool InLowestTerms(uint64_t numerator, uint64_t denominator, RefreshRate* rate) {
    const uint64_t d = std::gcd(numerator, denominator);
    numerator /= d;
    denominator /= d;
    if (numerator > UINT32_MAX || denominator > UINT32_MAX) return false;
    *rate = {uint32_t(numerator), uint32_t(denominator)};
    return true;
}

RefreshRate RateOfMode(uint64_t dot_clock, uint64_t line_pixels, uint64_t frame_lines) {
    RefreshRate rate = {0, 1};
    // With both factors within 32 bits their product cannot overflow 64, and with none of them
    // zero the reduction never divides by zero.
    if (!dot_clock || !line_pixels || !frame_lines || line_pixels > UINT32_MAX || frame_lines > UINT32_MAX ||
        !InLowestTerms(dot_clock, line_pixels * frame_lines, &rate))
        return {0, 1};
    return rate;
}

std::string RateFraction(RefreshRate rate) {
    RefreshRate r = rate;
    InLowestTerms(rate.numerator, rate.denominator, &r);  // 32 bits always fit
    return std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
}

std::string RateHz(RefreshRate rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", rate.Hz());
    std::string hz = text;
    while (hz.back() == '0') hz.pop_back();
    // The point stops the loop above, so "60.000" becomes "60." and then "60", not "6".
    if (hz.back() == '.') hz.pop_back();
    return hz;
}

}  // namespace host
