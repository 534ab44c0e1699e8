// The one way every program of ours reads a number or a time of day from
// its command line (and the page from its address): decimal digits only, no
// sign, space, base prefix or exponent, and within the range the option
// takes. Anything else is refused rather than guessed at, so "+5", " 5",
// "0x10" and "1e3" are usage errors. Header-only, so that the page's C++
// reads ?clock= with it as the tools read --clock.
#ifndef ZYK_PLATFORM_COMMAND_LINE_STRICT_NUMBERS_H
#define ZYK_PLATFORM_COMMAND_LINE_STRICT_NUMBERS_H

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

namespace command_line {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A whole number from `low` to `high` (both at least 0), of digits only.
inline bool ParseWholeNumber(const char* text, int64_t low, int64_t high, int64_t* value) {
    if (!text || !IsDigit(*text)) return false;
    int64_t number = 0;
    for (const char* c = text; *c; ++c) {
        if (!IsDigit(*c)) return false;
        const int digit = *c - '0';
        // Past `high`? Asked before multiplying, so that it never overflows.
        if (number > high / 10 || (number == high / 10 && digit > high % 10)) return false;
        number = number * 10 + digit;
    }
    if (number < low) return false;
    *value = number;
    return true;
}

// A number of seconds, digits with at most one point between digits
// ("10", "2.5", "0.01"), no more than `most`.
inline bool ParseSeconds(const char* text, double most, double* seconds) {
    if (!text || !IsDigit(*text)) return false;
    const char* c = text;
    int digits = 0;
    while (IsDigit(*c)) ++c, ++digits;
    if (*c == '.') {
        ++c;
        if (!IsDigit(*c)) return false;
        while (IsDigit(*c)) ++c, ++digits;
    }
    if (*c || digits > 15) return false;  // 15 digits stay exact in a double
    const double parsed = std::strtod(text, nullptr);
    if (parsed > most) return false;
    *seconds = parsed;
    return true;
}

// A time of day as HH:MM:SS.hh, two digits each, 00:00:00.00 to
// 23:59:59.99, in hundredths of a second since midnight.
inline bool ParseTimeOfDay(const char* text, int32_t* centiseconds) {
    if (!text) return false;
    const char kForm[] = "dd:dd:dd.dd";
    int32_t fields[4] = {0, 0, 0, 0};
    for (int k = 0, field = 0; k < 12; ++k) {
        if (k == 11) {
            if (text[k]) return false;
            break;
        }
        if (kForm[k] == 'd') {
            if (!IsDigit(text[k])) return false;
            fields[field] = fields[field] * 10 + (text[k] - '0');
        } else if (text[k] != kForm[k]) {
            return false;
        } else {
            ++field;
        }
    }
    if (fields[0] > 23 || fields[1] > 59 || fields[2] > 59) return false;
    *centiseconds = ((fields[0] * 60 + fields[1]) * 60 + fields[2]) * 100 + fields[3];
    return true;
}

// Options already given: each may come once, a second time is a usage error
// (rather than silently keeping the last value).
class SeenOptions {
public:
    // True the first time `option` is seen.
    bool First(const std::string& option) { return seen_.insert(option).second; }

private:
    std::set<std::string> seen_;
};

}  // namespace command_line

#endif
