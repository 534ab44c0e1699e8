/*
 * Converts refresh rates between decimal text and exact fractions. Parsing gathers the digits over
 * a power of ten and reduces the result, so 59.94 becomes 5994/100 and then 2997/50.
 */
#include "platform/emulated/refresh_rate.h"

#include <cstdio>
#include <numeric>

namespace host {
namespace {

// In lowest terms; a fraction too fine for 32 bits loses its last digits.
RefreshRate Reduced(uint64_t numerator, uint64_t denominator) {
    // The two must not both be zero, as the divisor would then be zero.
    const uint64_t d = std::gcd(numerator, denominator);
    numerator /= d;
    denominator /= d;
    // Both sides shrink together, so the ratio nearly holds: 999999999999/1000000 ends as
    // 1000000000/1000.
    while (numerator > UINT32_MAX || denominator > UINT32_MAX) {
        numerator = (numerator + 5) / 10;
        denominator = (denominator + 5) / 10;
    }
    return {uint32_t(numerator), uint32_t(denominator)};
}

}  // namespace

std::string RateFraction(RefreshRate rate) {
    const RefreshRate r = Reduced(rate.numerator, rate.denominator);
    return std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
}

std::string RateHz(RefreshRate rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", rate.Hz());
    std::string hz = text;
    while (hz.back() == '0') hz.pop_back();
    // The point stops the loop above from eating whole digits: "60.000" becomes "60." and then
    // "60", not "6".
    if (hz.back() == '.') hz.pop_back();
    return hz;
}

bool ParseRateHz(const char* text, RefreshRate* rate) {
    constexpr int kMaxDecimals = 6;
    constexpr uint64_t kMaxWhole = 1000000;
    uint64_t numerator = 0, denominator = 1;
    const char* p = text;
    int whole_digits = 0, decimals = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++whole_digits) {
        numerator = numerator * 10 + uint64_t(*p - '0');
        // Checking at each digit keeps long input from overflowing.
        if (numerator > kMaxWhole) return false;
    }
    if (*p == '.') {
        for (++p; *p >= '0' && *p <= '9'; ++p, ++decimals) {
            if (decimals == kMaxDecimals) return false;
            numerator = numerator * 10 + uint64_t(*p - '0');
            denominator *= 10;
        }
        if (decimals == 0) return false;
    }
    if (*p != '\0' || whole_digits == 0 || numerator == 0) return false;
    *rate = Reduced(numerator, denominator);
    return true;
}

}  // namespace host
