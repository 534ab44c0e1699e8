// The values our options take, each read one way for every program and the
// page: a rate in hertz, a refresh choice, a time of day, an X window id.
// Header-only, as strict_numbers.h, so that the page's C++ reads its
// address's values with the same rules.
#ifndef ZYK_PLATFORM_COMMAND_LINE_OPTION_VALUES_H
#define ZYK_PLATFORM_COMMAND_LINE_OPTION_VALUES_H

#include <stdint.h>

#include <cstring>

#include "platform/command_line/strict_numbers.h"
#include "platform/emulated/refresh_rate.h"
#include "platform/live_run/refresh_choice.h"
#include "platform/pc.h"

namespace command_line {

// A rate written as a decimal number of hertz ("60", "59.94", "72.5"), with
// at most six decimals, read exactly; false for anything else, zero
// included, and for a rate whose fraction does not fit 32 bits.
inline bool ParseRateHz(const char* text, host::RefreshRate* rate) {
    constexpr int kMaxDecimals = 6;
    constexpr uint64_t kMaxWhole = 1000000;
    uint64_t numerator = 0, denominator = 1;
    const char* p = text;
    int whole_digits = 0, decimals = 0;
    for (; IsDigit(*p); ++p, ++whole_digits) {
        numerator = numerator * 10 + uint64_t(*p - '0');
        if (numerator > kMaxWhole) return false;
    }
    if (*p == '.') {
        for (++p; IsDigit(*p); ++p, ++decimals) {
            if (decimals == kMaxDecimals) return false;
            numerator = numerator * 10 + uint64_t(*p - '0');
            denominator *= 10;
        }
        if (decimals == 0) return false;
    }
    if (*p != '\0' || whole_digits == 0 || numerator == 0) return false;
    return host::InLowestTerms(numerator, denominator, rate);
}

// A rate asked for: hertz from 50 to 250.
inline bool ParseChosenRate(const char* text, host::RefreshRate* rate) {
    host::RefreshRate parsed;
    if (!ParseRateHz(text, &parsed) || parsed.Hz() < host::kLowestChosenHz || parsed.Hz() > host::kHighestChosenHz)
        return false;
    *rate = parsed;
    return true;
}

// "vga", "display" or a rate asked for; false for anything else.
inline bool ParseRefreshChoice(const char* text, host::RefreshChoice* choice) {
    if (!std::strcmp(text, "vga")) {
        *choice = {host::RefreshChoice::kVga, host::kVgaRefresh};
        return true;
    }
    if (!std::strcmp(text, "display")) {
        *choice = {host::RefreshChoice::kDisplay, host::kVgaRefresh};
        return true;
    }
    host::RefreshRate rate;
    if (!ParseChosenRate(text, &rate)) return false;
    *choice = {host::RefreshChoice::kFixed, rate};
    return true;
}

// A time of day as HH:MM:SS.hh, as the DOS clock gives it.
inline bool ParseClock(const char* text, ClockTime* time) {
    int32_t centiseconds;
    if (!ParseTimeOfDay(text, &centiseconds)) return false;
    *time = {uint8_t(centiseconds / 360000), uint8_t(centiseconds / 6000 % 60), uint8_t(centiseconds / 100 % 60),
             uint8_t(centiseconds % 100)};
    return true;
}

// An X window id as screensavers pass it: decimal, or hexadecimal after 0x;
// not 0, and within X's 32 bits.
inline bool ParseWindowId(const char* text, unsigned long* id) {
    if (!text || !*text) return false;
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    unsigned long value = 0;
    for (const char* c = text; *c; ++c) {
        int digit;
        if (IsDigit(*c))
            digit = *c - '0';
        else if (base == 16 && *c >= 'a' && *c <= 'f')
            digit = *c - 'a' + 10;
        else if (base == 16 && *c >= 'A' && *c <= 'F')
            digit = *c - 'A' + 10;
        else
            return false;
        if (value > (0xFFFFFFFFul - unsigned(digit)) / unsigned(base)) return false;
        value = value * unsigned(base) + unsigned(digit);
    }
    if (!*text || value == 0) return false;
    *id = value;
    return true;
}

}  // namespace command_line

#endif
