// The emulated VGA's refresh as a setting: its rates, the choice a live run
// makes of one, and the pacer's schedule on a clock of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/emulated/emulated_pc.h"
#include "platform/command_line/option_values.h"
#include "platform/live_run/refresh_choice.h"
#include "platform/live_run/retrace_pacer.h"
#include "tests/support/test_runs.h"

namespace {

using host::RefreshRate;
using std::chrono::nanoseconds;

TEST(RefreshRate, ReadsDecimalHertzExactly) {
    struct Case {
        const char* text;
        bool good;
        uint32_t numerator, denominator;
    };
    const Case kCases[] = {
        {"60", true, 60, 1},
        {"59.94", true, 2997, 50},
        {"70.086", true, 35043, 500},
        {"250.000", true, 250, 1},
        {"0.5", true, 1, 2},
        {"0", false, 0, 0},
        {"0.000", false, 0, 0},
        {"", false, 0, 0},
        {"60.", false, 0, 0},
        {".5", false, 0, 0},
        {"6e1", false, 0, 0},
        {"-60", false, 0, 0},
        {"+60", false, 0, 0},
        {"60 ", false, 0, 0},
        {" 60", false, 0, 0},
        {"60Hz", false, 0, 0},
        {"1.2.3", false, 0, 0},
        {"99999999999", false, 0, 0},
        {"60.1234567", false, 0, 0},
        {"vga", false, 0, 0},
        {"999999.999999", false, 0, 0},
        {"788878.797888", false, 0, 0},
        {"429496.7295", true, 858993459, 2000},
    };
    for (const Case& c : kCases) {
        RefreshRate rate = {7, 7};
        EXPECT_EQ(command_line::ParseRateHz(c.text, &rate), c.good) << c.text;
        if (!c.good) continue;
        EXPECT_EQ(rate.numerator, c.numerator) << c.text;
        EXPECT_EQ(rate.denominator, c.denominator) << c.text;
    }
}

TEST(RefreshRate, WritesFractionsInLowestTermsAndHertzShort) {
    // The fraction is exact, while the hertz are rounded for reading: 125875/1796 is 70.0863...,
    // written 70.086, which would read back as the slightly different 35043/500.
    EXPECT_EQ(host::RateFraction(host::kVgaRefresh), "125875/1796");
    EXPECT_EQ(host::RateFraction({120, 2}), "60/1");
    EXPECT_EQ(host::RateHz(host::kVgaRefresh), "70.086");
    EXPECT_EQ(host::RateHz({60, 1}), "60");
    EXPECT_EQ(host::RateHz({2997, 50}), "59.94");
    // Equality goes by the value of the rate and not by its two fields, so an unreduced 120/2
    // equals 60/1.
    EXPECT_TRUE((RefreshRate{120, 2} == RefreshRate{60, 1}));
    EXPECT_TRUE((RefreshRate{60, 1} != host::kVgaRefresh));
}

// A mode's rate is its dot clock over its whole size, blanking included:
// the cvt modes' true rates, which SDL rounds to whole hertz.
TEST(RefreshRate, AModeRunsAtItsDotClockOverItsTotalSize) {
    struct Case {
        uint64_t dot_clock, line_pixels, frame_lines;
        const char* fraction;
        const char* hz;
    };
    const Case kCases[] = {
        {109000000, 1712, 1063, "6812500/113741", "59.895"},  // cvt 1280 1024 60
        {129000000, 1728, 1069, "671875/9621", "69.834"},     // 70
        {133000000, 1728, 1070, "415625/5778", "71.932"},     // 72
        {285000000, 1776, 1116, "1484375/10323", "143.793"},  // 144
        {25175000, 800, 449, "125875/1796", "70.086"},        // the VGA's own
    };
    for (const Case& c : kCases) {
        const RefreshRate rate = host::RateOfMode(c.dot_clock, c.line_pixels, c.frame_lines);
        EXPECT_EQ(host::RateFraction(rate), c.fraction) << c.hz;
        EXPECT_EQ(host::RateHz(rate), c.hz);
    }
    // A mode with no clock or no size states no rate.
    const uint64_t kSizeless[][3] = {{0, 1712, 1063}, {109000000, 0, 1063}, {109000000, 1712, 0}};
    for (const auto& mode : kSizeless) EXPECT_EQ(host::RateOfMode(mode[0], mode[1], mode[2]).numerator, 0u);
}

TEST(RefreshRate, RetraceTimesAreExactFromTheStart) {
    // 125875 retraces of the VGA take 1796 s to the nanosecond, however long the run.
    EXPECT_EQ(host::TimeOfRetraces(125875, host::kVgaRefresh), std::chrono::seconds(1796));
    // Here retraces x 1796 x 1000000000 is about 2.3e20, more than 64 bits hold, so a plain 64-bit
    // product would wrap around.
    EXPECT_EQ(host::TimeOfRetraces(125875ull * 1000, host::kVgaRefresh), std::chrono::seconds(1796000));
    // The exact period is about 14268123.1 ns. Adding up 125875 of these whole-nanosecond periods
    // would end 17375 ns short of 1796 s, which is why times are worked out from the retrace
    // number.
    EXPECT_EQ(host::TimeOfRetraces(1, host::kVgaRefresh), nanoseconds(14268123));
    EXPECT_EQ(host::TimeOfRetraces(60 * 3600, {60, 1}), std::chrono::hours(1));
}

TEST(RefreshChoice, TakesVgaDisplayOrHertzFrom50To250) {
    struct Case {
        const char* text;
        bool good;
        host::RefreshChoice::Kind kind;
        double hz;
    };
    using K = host::RefreshChoice::Kind;
    const Case kCases[] = {
        {"vga", true, K::kVga, 70.086},      {"display", true, K::kDisplay, 0}, {"60", true, K::kFixed, 60},
        {"50", true, K::kFixed, 50},         {"250", true, K::kFixed, 250},     {"59.94", true, K::kFixed, 59.94},
        {"70.086", true, K::kFixed, 70.086}, {"49.99", false, K::kDefault, 0},  {"250.01", false, K::kDefault, 0},
        {"0", false, K::kDefault, 0},        {"1000", false, K::kDefault, 0},   {"VGA", false, K::kDefault, 0},
        {"Display", false, K::kDefault, 0},  {"screen", false, K::kDefault, 0}, {"", false, K::kDefault, 0},
        {"60hz", false, K::kDefault, 0},     {"-60", false, K::kDefault, 0},    {"nan", false, K::kDefault, 0},
        {"inf", false, K::kDefault, 0},
    };
    for (const Case& c : kCases) {
        host::RefreshChoice choice;
        EXPECT_EQ(command_line::ParseRefreshChoice(c.text, &choice), c.good) << c.text;
        if (!c.good) continue;
        EXPECT_EQ(choice.kind, c.kind) << c.text;
        if (c.kind == K::kFixed) {
            EXPECT_NEAR(choice.rate.Hz(), c.hz, 1e-9) << c.text;
        }
    }
}

// The display's rate is divided by the whole number that brings it nearest to 70.086 Hz. At 100
// Hz, one refresh a frame is 29.9 off and two (50 Hz) are 20.1 off, so the answer is 2; at 240 Hz,
// three give 80 and four give 60, and 80 is a little nearer. A display slower than the VGA still
// gets 1.
TEST(RefreshChoice, ShowsEachFrameForTheRefreshesThatComeNearestTheVga) {
    struct Case {
        RefreshRate display;
        int k;
    };
    const Case kCases[] = {
        {{60, 1}, 1}, {{75, 1}, 1},  {{120, 1}, 2},   {{144, 1}, 2},       {{240, 1}, 3}, {{70, 1}, 1},
        {{72, 1}, 1}, {{140, 1}, 2}, {{100, 1}, 2},   {{90, 1}, 1},        {{165, 1}, 2}, {{360, 1}, 5},
        {{50, 1}, 1}, {{30, 1}, 1},  {{2997, 50}, 1}, {{119880, 1001}, 2},
    };
    for (const Case& c : kCases) EXPECT_EQ(host::RefreshesPerFrame(c.display), c.k) << c.display.Hz();
}

// The 3 percent is measured after dividing by the refreshes per frame, so 144 Hz passes as 72. It
// allows about 67.98 to 72.19 Hz, which 68 and 72 fall just inside.
TEST(RefreshChoice, DefaultsToTheDisplayOnlyWithin3PercentOfTheVga) {
    using K = host::RefreshChoice::Kind;
    struct Case {
        K kind;
        RefreshRate display;  // {0, 1}: not known
        RefreshRate pace;
        // Refreshes of the display to a frame; 0 where the pace is not taken from the display.
        int k;
        // Set where the display's pace was asked for and its rate is unusable. The default falls
        // back to the VGA without setting it.
        bool unknown;
    };
    const RefreshRate vga = host::kVgaRefresh, none = {0, 1};
    const Case kCases[] = {
        // The default follows 70, 72, 140 and 144 Hz displays, and no others.
        {K::kDefault, {70, 1}, {70, 1}, 1, false},
        {K::kDefault, {72, 1}, {72, 1}, 1, false},
        {K::kDefault, {140, 1}, {70, 1}, 2, false},
        {K::kDefault, {144, 1}, {72, 1}, 2, false},
        {K::kDefault, {68, 1}, {68, 1}, 1, false},
        {K::kDefault, {60, 1}, vga, 0, false},
        {K::kDefault, {75, 1}, vga, 0, false},
        {K::kDefault, {120, 1}, vga, 0, false},
        {K::kDefault, {240, 1}, vga, 0, false},
        {K::kDefault, none, vga, 0, false},
        // Asked for, the display's pace is taken however far from the VGA's.
        {K::kDisplay, {60, 1}, {60, 1}, 1, false},
        {K::kDisplay, {75, 1}, {75, 1}, 1, false},
        {K::kDisplay, {120, 1}, {60, 1}, 2, false},
        {K::kDisplay, {144, 1}, {72, 1}, 2, false},
        {K::kDisplay, {240, 1}, {80, 1}, 3, false},
        // A display that reports 0 Hz or an absurd rate does not know its own.
        {K::kDisplay, none, vga, 0, true},
        {K::kDisplay, {0, 0}, vga, 0, true},
        {K::kDisplay, {5, 1}, vga, 0, true},
        {K::kDisplay, {100000, 1}, vga, 0, true},
        {K::kDefault, {100000, 1}, vga, 0, false},
        // The others ignore the display.
        {K::kVga, {60, 1}, vga, 0, false},
        {K::kVga, none, vga, 0, false},
        {K::kFixed, {144, 1}, {60, 1}, 0, false},
        {K::kFixed, none, {60, 1}, 0, false},
    };
    for (const Case& c : kCases) {
        // Each case hands over 60 Hz as the fixed rate, so a row of another kind that wrongly used
        // it would show up as a 60 Hz pace.
        const host::Pace pace = host::ChoosePace({c.kind, {60, 1}}, c.display);
        const std::string where = std::to_string(int(c.kind)) + " on " + std::to_string(c.display.numerator) + "/" +
                                  std::to_string(c.display.denominator);
        EXPECT_TRUE(pace.rate == c.pace) << where << ": " << host::RateFraction(pace.rate);
        EXPECT_EQ(pace.refreshes_per_frame, c.k) << where;
        EXPECT_EQ(pace.display_unknown, c.unknown) << where;
    }
}

// The table the page is held to as well (page_pace.test.cjs): what zyk
// makes of each --refresh on each display rate.
TEST(RefreshChoice, PacesEveryCaseOfTheTableThePageSharesWithZyk) {
    std::ifstream table(std::string(ZYK_SOURCE_DIR) + "/tests/support/refresh_paces.txt");
    ASSERT_TRUE(table) << "no tests/support/refresh_paces.txt";
    int cases = 0;
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string refresh, display_text, refused;
        double pace_hz = 0;
        int frames = -1;
        ASSERT_TRUE(fields >> refresh >> display_text >> pace_hz >> frames) << line;
        fields >> refused;
        SCOPED_TRACE(line);
        host::RefreshChoice choice;
        const bool taken = refresh == "-" || command_line::ParseRefreshChoice(refresh.c_str(), &choice);
        EXPECT_EQ(taken, refused != "refused");
        if (!taken) choice = host::RefreshChoice{};
        RefreshRate display = {0, 1};
        if (display_text != "0") {
            ASSERT_TRUE(command_line::ParseRateHz(display_text.c_str(), &display));
        }
        const host::Pace pace = host::ChoosePace(choice, display);
        EXPECT_NEAR(pace.rate.Hz(), pace_hz, 1e-3);
        EXPECT_EQ(pace.refreshes_per_frame, frames);
        ++cases;
    }
    EXPECT_GT(cases, 0) << "the table holds no case";
}

// Time stands still until the pacer sleeps, or the test moves it.
class FakeClock : public host::PacerClock {
public:
    TimePoint Now() override { return now_; }
    // The call is recorded even when the time has passed, so tests can count the sleeps as well as
    // check their times.
    void SleepUntil(TimePoint when) override {
        sleeps_.push_back(when);
        // A time already past returns at once, as a real sleep would, and never turns the clock
        // back.
        if (when > now_) now_ = when;
    }
    // Lets time pass without a recorded sleep, as when the run itself takes long.
    void Advance(nanoseconds by) { now_ += by; }
    const std::vector<TimePoint>& sleeps() const { return sleeps_; }
    // The clock begins at the default time point, so this stays the time of the fixture's first
    // Start however far the clock has moved.
    TimePoint start() const { return TimePoint(); }

private:
    TimePoint now_ = TimePoint();
    std::vector<TimePoint> sleeps_;
};

class Pacer : public ::testing::Test {
protected:
    void SetUp() override {
        // The refresh is set through host and not through the pacer. Powering on first puts the
        // VGA's rate in force, which the tests that set none of their own count on.
        host::PowerOn();
        pacer_.Start();
    }
    FakeClock clock_;
    // Declared after clock_, so the clock is built before the pacer that uses it and outlives it.
    host::RetracePacer pacer_{clock_};
};

TEST_F(Pacer, SleepsToEachRetraceOfTheRefreshWithoutDrift) {
    host::SetRefresh({60, 1});
    // Starting again after the change makes the whole schedule count from now at 60 Hz.
    pacer_.Start();
    for (uint64_t n = 1; n <= 600; ++n) EXPECT_EQ(pacer_.WaitFor(n), 0) << n;
    ASSERT_EQ(clock_.sleeps().size(), 600u);
    // A sixtieth of a second is no whole number of nanoseconds, so a pacer adding a rounded period
    // to the last wake-up would soon miss these times.
    for (uint64_t n = 1; n <= 600; ++n)
        ASSERT_EQ(clock_.sleeps()[n - 1], clock_.start() + host::TimeOfRetraces(n, {60, 1})) << n;
    EXPECT_EQ(clock_.Now() - clock_.start(), std::chrono::seconds(10)) << "60 frames a second, exactly";
}

TEST_F(Pacer, KeepsTheVgaRateWhenNotToldOtherwise) {
    for (uint64_t n = 1; n <= 125875; ++n) pacer_.WaitFor(n);
    EXPECT_EQ(clock_.Now() - clock_.start(), std::chrono::seconds(1796));
}

// Retraces already past keep their times, and the new rate counts on from the last of them, so no
// jump appears at the change.
TEST_F(Pacer, ANewRefreshTakesEffectFromTheNextRetrace) {
    for (uint64_t n = 1; n <= 10; ++n) pacer_.WaitFor(n);
    const auto tenth = clock_.Now();
    EXPECT_EQ(tenth - clock_.start(), host::TimeOfRetraces(10, host::kVgaRefresh));
    host::SetRefresh({60, 1});
    pacer_.WaitFor(11);
    EXPECT_EQ(clock_.Now() - tenth, host::TimeOfRetraces(1, {60, 1}));
    // Retraces 11 to 70 are 60 periods at 60 Hz, so they end exactly one second after the tenth.
    for (uint64_t n = 12; n <= 70; ++n) pacer_.WaitFor(n);
    EXPECT_EQ(clock_.Now() - tenth, std::chrono::seconds(1));
    host::SetRefresh({144, 1});
    // DueTime gives the new rate's time without a wait or a Start after the change.
    EXPECT_EQ(pacer_.DueTime(71) - clock_.Now(), host::TimeOfRetraces(1, {144, 1}));
}

TEST_F(Pacer, LateRetracesSayHowLateAndAStallRestartsTheSchedule) {
    host::SetRefresh({50, 1});
    pacer_.Start();
    pacer_.WaitFor(1);
    clock_.Advance(std::chrono::milliseconds(50));  // retrace 2 came 30 ms (1.5 frames) late
    // Lateness is counted in frames: at 50 Hz retrace 2 was due at 40 ms and the clock stands at
    // 70 ms, so 30 ms over a 20 ms period is 1.5.
    EXPECT_DOUBLE_EQ(pacer_.WaitFor(2), 1.5);
    EXPECT_EQ(pacer_.DueTime(3) - clock_.start(), std::chrono::milliseconds(60)) << "a short delay is made up";
    clock_.Advance(std::chrono::seconds(1));
    // The clock is at 1070 ms and retrace 3 was due at 60 ms, 50.5 frames ago. After so long a gap
    // the schedule starts afresh from now, so retrace 4 comes at 1090 ms and not at 80 ms.
    EXPECT_GT(pacer_.Arrived(3), 8);
    const auto restarted = clock_.Now();
    pacer_.WaitFor(4);
    EXPECT_EQ(clock_.Now() - restarted, std::chrono::milliseconds(20)) << "no racing to catch up after a stall";
}

TEST_F(Pacer, FollowsADisplayThatIsLateNeverOneThatIsEarly) {
    host::SetRefresh({60, 1});
    pacer_.Start();
    const nanoseconds period = host::TimeOfRetraces(1, {60, 1});
    const nanoseconds step = period / 256;
    EXPECT_EQ(pacer_.LatestFor(1), pacer_.DueTime(1) + period / 2);
    struct Case {
        const char* what;
        nanoseconds shown;  // after the due time
        bool follows;
        nanoseconds moved;  // how much later the schedule is
    };
    const Case kCases[] = {
        // A display that shows pictures at once, or whose presents return
        // early, cannot hurry the run: the clock keeps the time.
        {"half a period early", -period / 2, false, nanoseconds(0)},
        {"a fifth of a period early", -period / 5, false, nanoseconds(0)},
        {"a nanosecond early", nanoseconds(-1), false, nanoseconds(0)},
        // One a little late moves the schedule with it, a small step at a time.
        {"on time", nanoseconds(0), true, nanoseconds(0)},
        {"a step late", step, true, step},
        {"3 ms late", std::chrono::milliseconds(3), true, step},
        {"half a period late", period / 2, true, step},
        // One a whole refresh late has missed it: the clock goes on.
        {"a period late", period, false, nanoseconds(0)},
    };
    uint64_t n = 1;
    for (const Case& c : kCases) {
        const auto due = pacer_.DueTime(n);
        EXPECT_EQ(pacer_.FollowDisplay(n, due + c.shown), c.follows) << c.what;
        const nanoseconds next = pacer_.DueTime(n + 1) - due;
        EXPECT_NEAR(double((next - period - c.moved).count()), 0, 1) << c.what << ": " << next.count() << " ns";
        ++n;
    }
}

// A screen whose presents wait for its refresh, which is a little slower
// or faster than the rate it reports: a present returns at the first
// refresh after the picture came.
struct SteppingScreen {
    // Not owned; it must be the clock the pacer sleeps on, since showing a picture moves it.
    FakeClock* clock;
    nanoseconds period;
    host::PacerClock::TimePoint posted;  // when the run handed over the last picture
    bool waits = true;                   // false: presents return at once

    // Moves the clock to the refresh that shows the picture and gives its time, or to the deadline
    // when that comes first, leaving `shown` unwritten.
    bool ShownBefore(host::PacerClock::TimePoint deadline, host::PacerClock::TimePoint* shown) {
        const auto since = posted - clock->start();
        // The division rounds down, so the refresh is strictly after the posting: with a 20 ms
        // period, pictures posted at 40 and at 45 ms both show at 60 ms.
        auto refresh = clock->start() + (since / period + 1) * period;
        if (!waits) refresh = posted;
        if (refresh > deadline) {
            clock->SleepUntil(deadline);
            return false;
        }
        clock->SleepUntil(refresh);
        *shown = refresh;
        return true;
    }
};

// In step with a screen that says 60 Hz: one a little slower is followed,
// each frame one refresh after the last; one a little faster gains a
// refresh on the run now and then (0.05 in 60, one in 1200 frames), which
// shows the last frame again. Neither ever shows two frames in one
// refresh, or takes the run faster than 60 frames a second.
TEST_F(Pacer, InStepWithAScreenNeverShowsTwoFramesInOneRefreshNorHurries) {
    struct Case {
        double real_hz;
        int repeats;  // refreshes that show the last frame again, at most
    };
    constexpr uint64_t kFrames = 6000;
    const Case kCases[] = {{59.95, 0}, {60.05, 1 + int(kFrames * 0.05 / 60)}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.real_hz);
        FakeClock clock;
        host::RetracePacer pacer(clock);
        host::SetRefresh({60, 1});  // what the screen says
        pacer.Start();
        SteppingScreen screen{&clock, nanoseconds(int64_t(1e9 / c.real_hz)), clock.start()};
        auto shown_before = [&](host::PacerClock::TimePoint deadline, host::PacerClock::TimePoint* shown) {
            return screen.ShownBefore(deadline, shown);
        };
        std::vector<int64_t> refreshes;  // the refresh each frame is handed over in
        pacer.WaitFor(1);
        screen.posted = clock.Now();
        for (uint64_t n = 2; n <= kFrames; ++n) {
            EXPECT_EQ(pacer.WaitInStep(n, shown_before), 0) << n;
            ASSERT_GE(clock.Now() - clock.start(), host::TimeOfRetraces(n, {60, 1})) << "frame " << n << " is early";
            screen.posted = clock.Now();
            refreshes.push_back((clock.Now() - clock.start()) / screen.period);
        }
        int repeats = 0;
        for (size_t k = 1; k < refreshes.size(); ++k) {
            const int64_t apart = refreshes[k] - refreshes[k - 1];
            ASSERT_GE(apart, 1) << "frame " << k + 2 << " is in the same refresh as the last";
            ASSERT_LE(apart, 2) << "frame " << k + 2 << " is " << apart << " refreshes after the last";
            repeats += apart == 2;
        }
        EXPECT_LE(repeats, c.repeats);
    }
}

// Presents that return irregularly, some early and some late, as SDL's
// OpenGL renderer's do on a display with no vertical blank to wait on: no
// frame is handed over before it is due, and the run keeps its pace to
// within the small steps by which it follows a late display.
TEST_F(Pacer, InStepWithIrregularPresentsNeverRunsAheadOfItsPace) {
    const RefreshRate pace = {72, 1};
    host::SetRefresh(pace);
    pacer_.Start();
    const nanoseconds kReturnsAfter[] = {std::chrono::microseconds(1600), std::chrono::milliseconds(9),
                                         std::chrono::milliseconds(3),    std::chrono::milliseconds(17),
                                         std::chrono::microseconds(500),  std::chrono::milliseconds(20),
                                         std::chrono::milliseconds(12)};
    host::PacerClock::TimePoint posted;
    size_t next = 0;
    auto shown_before = [&](host::PacerClock::TimePoint deadline, host::PacerClock::TimePoint* shown) {
        const auto returned = posted + kReturnsAfter[next++ % std::size(kReturnsAfter)];
        if (returned > deadline) {
            clock_.SleepUntil(deadline);
            return false;
        }
        clock_.SleepUntil(returned);
        *shown = returned;
        return true;
    };
    constexpr uint64_t kFrames = 7200;
    pacer_.WaitFor(1);
    posted = clock_.Now();
    for (uint64_t n = 2; n <= kFrames; ++n) {
        pacer_.WaitInStep(n, shown_before);
        ASSERT_GE(clock_.Now() - clock_.start(), host::TimeOfRetraces(n, pace)) << "frame " << n << " is early";
        posted = clock_.Now();
    }
    const double seconds = std::chrono::duration<double>(clock_.Now() - clock_.start()).count();
    EXPECT_GT(kFrames / seconds, 72 * 0.995) << "frames a second";
}

TEST_F(Pacer, InStepWithAScreenThatDoesNotWaitKeepsTheClock) {
    host::SetRefresh({60, 1});
    pacer_.Start();
    // With `waits` false a picture counts as shown the moment it is posted, a whole period before
    // the next is due. That is too early to follow, so the clock decides.
    SteppingScreen screen{&clock_, nanoseconds(16666667), clock_.start(), false};
    auto shown_before = [&](host::PacerClock::TimePoint deadline, host::PacerClock::TimePoint* shown) {
        return screen.ShownBefore(deadline, shown);
    };
    pacer_.WaitFor(1);
    for (uint64_t n = 2; n <= 600; ++n) {
        screen.posted = clock_.Now();
        pacer_.WaitInStep(n, shown_before);
    }
    EXPECT_EQ(clock_.Now() - clock_.start(), std::chrono::seconds(10))
        << "presents that return at once hurried the run";
}

TEST_F(Pacer, InStepWithAScreenThatStopsGoesOnByTheClock) {
    host::SetRefresh({50, 1});
    pacer_.Start();
    // Stands for a screen that shows nothing more: it uses up the whole time allowed and gives no
    // refresh.
    auto never = [&](host::PacerClock::TimePoint deadline, host::PacerClock::TimePoint*) {
        clock_.SleepUntil(deadline);
        return false;
    };
    pacer_.WaitFor(1);
    // The wait for the screen ends half a period after the due time, 10 ms here. Frame 500, due at
    // 10000 ms, therefore ends at 10010 ms, and the delay does not add up from frame to frame.
    for (uint64_t n = 2; n <= 500; ++n) EXPECT_LT(pacer_.WaitInStep(n, never), 1) << n;
    // Each frame half a period late, the pace still 50 a second.
    EXPECT_EQ(clock_.Now() - clock_.start(), std::chrono::milliseconds(10010));
}

// 701 retraces are the first whole number past 10 s, and 120 more at 60 Hz add 2 s. Counting all
// 821 at one rate would give about 11.7 s or 13.7 s instead of 12.
TEST(Clock, KeepsItsTimeAcrossAChangeOfRefresh) {
    host::PowerOn({12, 0, 0, 0});
    for (int k = 0; k < 701; ++k) WaitForRetrace();  // 10.002 s at 70.086 Hz
    host::SetRefresh({60, 1});
    for (int k = 0; k < 120; ++k) WaitForRetrace();  // 2 s at 60 Hz
    const ClockTime now = ReadClock();
    EXPECT_EQ(now.second, 12);
    EXPECT_EQ(now.hundredths, 0);
}

TEST(Refresh, FrameNIsTheSamePictureAtAnyRefresh) {
    // Changes of refresh before the run and during it, at one clock time.
    auto screens = [](std::function<void(uint64_t)> change) {
        std::vector<std::vector<uint8_t>> planes;
        test::Run(
            {21, 13, 9, 51},
            [&](uint64_t frame) {
                change(frame);
                // The plane is copied, since the run goes on drawing into the same memory.
                planes.emplace_back(host::Pc().plane, host::Pc().plane + 64000);
                // Escape ends the run at this frame, so each run gives 300 pictures.
                if (frame == 300) host::PushKeystroke(0x1B, 0x01);
            },
            [&] { change(0); });
        return planes;
    };
    const auto vga = screens([](uint64_t) {});
    const auto sixty = screens([](uint64_t) { host::SetRefresh({60, 1}); });
    // The rate flips after every 50 frames, so it changes several times within the run.
    const auto moving = screens([](uint64_t frame) {
        host::SetRefresh(frame % 100 < 50 ? RefreshRate{144, 1} : RefreshRate{50, 1});
    });
    // Equal lists prove nothing if they are empty, so the length is checked before the bytes of
    // the frames are compared.
    ASSERT_EQ(vga.size(), 300u);
    EXPECT_TRUE(vga == sixty);
    EXPECT_TRUE(vga == moving);
}

}  // namespace
