// The one reading of numbers and times that every command line (and the
// page's ?clock=) shares: what it takes and what it refuses.
#include "platform/command_line/strict_numbers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StrictNumbers, WholeNumbersAreDigitsOnlyAndInRange) {
    struct Case {
        const char* text;
        // Both ends belong to the range: 10 passes in 0 to 10, and 100000000 passes with itself as
        // the top.
        int64_t low, high;
        bool taken;
        // Read in rows that are taken; the 0 in a refused row is a filler, since the loop then
        // expects the -1 it put there.
        int64_t value;
    };
    const Case kCases[] = {
        {"0", 0, 10, true, 0},
        {"10", 0, 10, true, 10},
        {"007", 0, 10, true, 7},
        {"100000000", 1, 100000000, true, 100000000},
        {"11", 0, 10, false, 0},                        // above the range
        {"0", 1, 10, false, 0},                         // below it
        {"99999999999999999999999", 0, 100, false, 0},  // would overflow
        {"9223372036854775807", 0, INT64_MAX, true, INT64_MAX},
        {"9223372036854775808", 0, INT64_MAX, false, 0},   // one past the top
        {"18446744073709551617", 0, INT64_MAX, false, 0},  // 2^64 + 1, which wraps to 1
        {"92233720368547758070", 0, INT64_MAX, false, 0},  // ten times the top
        {"5", 0, 3, false, 0},                             // one digit past a small top
        {"", 0, 10, false, 0},
        {"+5", 0, 10, false, 0},
        {" 5", 0, 10, false, 0},
        {"5 ", 0, 10, false, 0},
        {" +5", 0, 10, false, 0},
        {"-0", 0, 10, false, 0},
        {"-1", 0, 10, false, 0},
        {"0x10", 0, 100, false, 0},
        {"1e3", 0, 10000, false, 0},
        {"5.0", 0, 10, false, 0},
        {"٥", 0, 10, false, 0},  // an Arabic-Indic five
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        // No row's range reaches below 0, so -1 cannot be a parsed result, and a parser that
        // writes before it refuses is found out.
        int64_t value = -1;
        EXPECT_EQ(command_line::ParseWholeNumber(c.text, c.low, c.high, &value), c.taken);
        EXPECT_EQ(value, c.taken ? c.value : -1);  // untouched when refused
    }
    int64_t value;
    // A null text must be refused before it is read. Here value has no starting content, so the
    // return alone is checked.
    EXPECT_FALSE(command_line::ParseWholeNumber(nullptr, 0, 10, &value));
}

TEST(StrictNumbers, SecondsAreDigitsWithAtMostOnePoint) {
    struct Case {
        const char* text;
        bool taken;
        double value;
    };
    const Case kCases[] = {
        {"10", true, 10},       {"2.5", true, 2.5},    {"0.01", true, 0.01}, {"3600", true, 3600},
        {"3600.0", true, 3600}, {"3600.01", false, 0},  // above the most
        {"", false, 0},         {".5", false, 0},      {"5.", false, 0},     {"1.2.3", false, 0},
        {"+1", false, 0},       {"-2", false, 0},      {" 1", false, 0},     {"0x10", false, 0},
        {"1e3", false, 0},      {"nan", false, 0},     {"inf", false, 0},    {"1,5", false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        double value = -1;
        EXPECT_EQ(command_line::ParseSeconds(c.text, 3600, &value), c.taken);
        // The comparison of doubles is exact: "0.01" has to give the very double that the compiler
        // makes of 0.01, so a parser that adds up tenths and hundredths with a rounding error
        // would fail.
        EXPECT_EQ(value, c.taken ? c.value : -1);
    }
}

TEST(StrictNumbers, TimesOfDayAreTwoDigitsAFieldAndAValidTime) {
    struct Case {
        const char* text;
        int32_t centiseconds;  // -1: refused
    };
    const Case kCases[] = {
        {"00:00:00.00", 0},
        {"21:13:09.51", ((21 * 60 + 13) * 60 + 9) * 100 + 51},
        {"23:59:59.99", 8639999},
        {"24:00:00.00", -1},
        {"12:60:00.00", -1},
        {"12:00:60.00", -1},
        {"12:00", -1},
        {"12:00:00", -1},
        {"12:00:00.000", -1},
        {"12:00:00.0", -1},
        {"1:00:00.00", -1},
        {"+1:+2:+3.+4", -1},
        {" 1: 2: 3. 4", -1},
        {"-0:00:00.00", -1},
        {"12-00-00.00", -1},
        {"12:00:00,00", -1},
        {"12:00:00.00 ", -1},
        {"", -1},
        {"noon", -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        int32_t value = -1;
        EXPECT_EQ(command_line::ParseTimeOfDay(c.text, &value), c.centiseconds >= 0);
        // One comparison serves both outcomes, because -1 is the mark of a refused row and also
        // what value starts as. For 21:13:09.51 the count goes 21 * 60 + 13 = 1273 minutes, 76389
        // seconds, 7638951 hundredths; the last time of a day, 23:59:59.99, is one short of
        // 8640000.
        EXPECT_EQ(value, c.centiseconds);
    }
}

TEST(StrictNumbers, AnOptionComesOnce) {
    // The object keeps the names between calls. The other option asked for in between shows that
    // it remembers more than the latest name.
    command_line::SeenOptions seen;
    EXPECT_TRUE(seen.First("--frame"));
    EXPECT_TRUE(seen.First("--clock"));
    EXPECT_FALSE(seen.First("--frame"));
}

}  // namespace
