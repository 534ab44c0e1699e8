// The strict readings of numbers, times and rates on any text, each against
// a plain reference reading of its own: digits compared as text, decimals
// as a whole number and a power of ten, a time field by field, a rate as an
// exact fraction, an X window id digit by digit in its base.
//
// The first byte picks the reading, the next eight a bound where it takes
// one; the rest, to its first NUL, is the text.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/command_line/option_values.h"
#include "platform/emulated/refresh_rate.h"
#include "tests/fuzz/fuzz_check.h"
#include "platform/command_line/strict_numbers.h"

namespace {

bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Decimal digits as a number no larger than `most`, compared as text so that no size overflows.
bool DigitsAtMost(const std::string& digits, uint64_t most) {
    const size_t first = digits.find_first_not_of('0');
    const std::string significant = first == std::string::npos ? "" : digits.substr(first);
    const std::string top = most ? std::to_string(most) : "";
    return significant.size() != top.size() ? significant.size() < top.size() : significant <= top;
}

uint64_t DigitsValue(const std::string& digits) {
    uint64_t value = 0;
    for (char c : digits) value = value * 10 + uint64_t(c - '0');
    return value;
}

void CheckWholeNumber(const std::string& text, int64_t low, int64_t high) {
    int64_t value = -1;
    const bool taken = command_line::ParseWholeNumber(text.c_str(), low, high, &value);
    const bool expected =
        AllDigits(text) && DigitsAtMost(text, uint64_t(high)) && (low == 0 || !DigitsAtMost(text, uint64_t(low) - 1));
    FUZZ_CHECK(taken == expected);
    if (taken) FUZZ_CHECK(uint64_t(value) == DigitsValue(text) && value >= low && value <= high);
    if (!taken) FUZZ_CHECK(value == -1);
}

// Digits, at most one point between digits: the whole number they make and how many decimals.
bool ReadDecimal(const std::string& text, std::string* digits, int* decimals) {
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    if (!AllDigits(whole) || (point != std::string::npos && !AllDigits(fraction))) return false;
    *digits = whole + fraction;
    *decimals = int(fraction.size());
    return true;
}

void CheckSeconds(const std::string& text, double most) {
    double seconds = -1;
    const bool taken = command_line::ParseSeconds(text.c_str(), most, &seconds);
    std::string digits;
    int decimals = 0;
    bool expected = ReadDecimal(text, &digits, &decimals) && digits.size() <= 15;
    double value = 0;
    if (expected) {
        double scale = 1;
        for (int k = 0; k < decimals; ++k) scale *= 10;
        value = double(DigitsValue(digits)) / scale;  // both exact, so the quotient is rounded once
        expected = value <= most;
    }
    FUZZ_CHECK(taken == expected);
    FUZZ_CHECK(taken ? seconds == value : seconds == -1);
}

void CheckTimeOfDay(const std::string& text) {
    int32_t centiseconds = -1;
    const bool taken = command_line::ParseTimeOfDay(text.c_str(), &centiseconds);
    bool expected = text.size() == 11 && text[2] == ':' && text[5] == ':' && text[8] == '.';
    int fields[4] = {};
    for (int k = 0; expected && k < 4; ++k) {
        const std::string field = text.substr(3 * k, 2);
        expected = AllDigits(field);
        if (expected) fields[k] = int(DigitsValue(field));
    }
    expected = expected && fields[0] <= 23 && fields[1] <= 59 && fields[2] <= 59;
    FUZZ_CHECK(taken == expected);
    if (taken) FUZZ_CHECK(centiseconds == ((fields[0] * 60 + fields[1]) * 60 + fields[2]) * 100 + fields[3]);
}

void CheckRateHz(const std::string& text) {
    host::RefreshRate rate = {7, 7};
    const bool taken = command_line::ParseRateHz(text.c_str(), &rate);
    std::string digits;
    int decimals = 0;
    const size_t point = text.find('.');
    bool readable = ReadDecimal(text, &digits, &decimals) && decimals <= 6 &&
                    DigitsAtMost(text.substr(0, point), 1000000) && !DigitsAtMost(digits, 0);
    if (!readable) {
        FUZZ_CHECK(!taken);
        return;
    }
    // Taken exactly, or refused only where lowest terms need more than 32 bits.
    uint64_t numerator = DigitsValue(digits), denominator = 1;
    for (int k = 0; k < decimals; ++k) denominator *= 10;
    if (taken) {
        FUZZ_CHECK(rate.numerator > 0 && rate.denominator > 0);
        FUZZ_CHECK((unsigned __int128)rate.numerator * denominator == (unsigned __int128)numerator * rate.denominator);
        return;
    }
    while (numerator % 2 == 0 && denominator % 2 == 0) numerator /= 2, denominator /= 2;
    while (numerator % 5 == 0 && denominator % 5 == 0) numerator /= 5, denominator /= 5;
    FUZZ_CHECK(numerator > UINT32_MAX || denominator > UINT32_MAX);
}

// Decimal, or hexadecimal after 0x or 0X; 1 to 2^32 - 1, as X ids are.
void CheckWindowId(const std::string& text) {
    unsigned long id = 7;
    const bool taken = command_line::ParseWindowId(text.c_str(), &id);
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    bool expected = !digits.empty();
    uint64_t value = 0;
    int significant = 0;
    for (char c : digits) {
        const bool decimal = c >= '0' && c <= '9';
        const bool letter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!decimal && !(hex && letter)) expected = false;
        if (!expected) break;
        const int digit = decimal ? c - '0' : (c | 0x20) - 'a' + 10;
        if (value || digit) ++significant;
        if (significant > 10) break;  // more than any 32-bit value has
        value = value * (hex ? 16 : 10) + uint64_t(digit);
    }
    expected = expected && significant <= 10 && value >= 1 && value <= 0xFFFFFFFFu;
    FUZZ_CHECK(taken == expected);
    FUZZ_CHECK(taken ? id == value : id == 7);
}

int64_t Bound(const uint8_t* bytes) {
    uint64_t bound = 0;
    for (int k = 0; k < 8; ++k) bound = bound << 8 | bytes[k];
    return int64_t(bound >> 1);  // 0 to INT64_MAX
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 9),
                           strnlen(reinterpret_cast<const char*>(data + 9), size - 9));
    const int64_t bound = Bound(data + 1);
    switch (data[0] % 6) {
    case 0: CheckWholeNumber(text, 0, bound); break;
    case 1: CheckWholeNumber(text, bound % 1000, bound); break;  // a low bound above 0 too
    case 2: CheckSeconds(text, double(bound % 100000)); break;
    case 3: CheckTimeOfDay(text); break;
    case 4: CheckRateHz(text); break;
    case 5: CheckWindowId(text); break;
    }
    return 0;
}
