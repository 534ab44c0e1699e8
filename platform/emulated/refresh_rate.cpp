#include "platform/emulated/refresh_rate.h"

#include <cstdio>
#include <numeric>

namespace host {
namespace {

// In lowest terms; false where that does not fit 32 bits.
bool Reduced(uint64_t numerator, uint64_t denominator, RefreshRate* rate) {
    const uint64_t d = std::gcd(numerator, denominator);
    numerator /= d;
    denominator /= d;
    if (numerator > UINT32_MAX || denominator > UINT32_MAX) return false;
    *rate = {uint32_t(numerator), uint32_t(denominator)};
    return true;
}

}  // namespace

RefreshRate RateOfMode(uint64_t dot_clock, uint64_t line_pixels, uint64_t frame_lines) {
    RefreshRate rate = {0, 1};
    if (!dot_clock || !line_pixels || !frame_lines || line_pixels > UINT32_MAX || frame_lines > UINT32_MAX ||
        !Reduced(dot_clock, line_pixels * frame_lines, &rate))
        return {0, 1};
    return rate;
}

std::string RateFraction(RefreshRate rate) {
    RefreshRate r = rate;
    Reduced(rate.numerator, rate.denominator, &r);  // 32 bits always fit
    return std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
}

std::string RateHz(RefreshRate rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", rate.Hz());
    std::string hz = text;
    while (hz.back() == '0') hz.pop_back();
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
    return Reduced(numerator, denominator, rate);
}

}  // namespace host
