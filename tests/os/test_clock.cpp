#include "os/clock.h"

#include <gtest/gtest.h>

namespace {

// With the monotonic counter's 1e9 ticks a second the counter is shifted down by 9 bits, so
// one shifted tick is 512 ns and the 32-bit value wraps every 2^41 ns.
constexpr unsigned long long kFrequency = 1000000000ull;
constexpr unsigned long long kTick = 512;
constexpr double kTickSeconds = 512e-9;
constexpr unsigned long long kWrap = 1ull << 41;
constexpr unsigned long long kWrapThreshold = (1ull << 28) * kTick;  // a drop this big is a wrap

TEST(Clock, FirstReadingOnlyRecordsTheCounter) {
    Sys_ClockReset(kFrequency);
    EXPECT_EQ(Sys_ClockFeed(123456789000ull), 0.0);
    EXPECT_NEAR(Sys_ClockFeed(123456789000ull + 1000000000ull), 1.0, kTickSeconds);
}

TEST(Clock, StepsBackWrapsAndStandingStill) {
    const struct {
        const char* what;
        unsigned long long from, to;
        double added;
    } cases[] = {
        {"forward", 0, 2048, 4 * kTickSeconds},
        {"less than a tick", 1024, 1024 + 511, 0},
        {"standing still", 5000, 5000, 0},
        {"small step back", 10 * kWrapThreshold, 10 * kWrapThreshold - 4096, 0},
        {"largest step back", kWrapThreshold, kTick, 0},
        {"wrap of the 32-bit value", kWrap - 2 * kTick, kWrap + 3 * kTick, 5 * kTickSeconds},
        {"drop of the threshold", kWrapThreshold, 0, (4294967296.0 - 268435456.0) * kTickSeconds},
    };
    for (const auto& c : cases) {
        Sys_ClockReset(kFrequency);
        Sys_ClockFeed(c.from);
        EXPECT_NEAR(Sys_ClockFeed(c.to), c.added, 1e-9) << c.what;
    }
}

TEST(Clock, AStepBackIsNotMadeUpLater) {
    Sys_ClockReset(kFrequency);
    Sys_ClockFeed(1000 * kTick);
    Sys_ClockFeed(990 * kTick);  // back by ten ticks: no time, but the new value is kept
    EXPECT_NEAR(Sys_ClockFeed(1000 * kTick), 10 * kTickSeconds, 1e-12);
}

TEST(Clock, SlowerCountersAreNotShifted) {
    Sys_ClockReset(1000000);  // a microsecond counter is already below 2,000,000
    Sys_ClockFeed(0);
    EXPECT_NEAR(Sys_ClockFeed(1500000), 1.5, 1e-12);
    Sys_ClockReset(3579545);  // shifted once: 1,789,772 ticks of 2 counts
    Sys_ClockFeed(0);
    EXPECT_NEAR(Sys_ClockFeed(3579545), 1.0, 1e-9);
}

TEST(Clock, StartTimeAndTheStalledClock) {
    Sys_ClockReset(kFrequency);
    Sys_ClockFeed(0);
    Sys_SetClock(1e15);  // so far out that one tick is lost in the double
    double now = 0;
    for (unsigned long long i = 1; i <= 100000; ++i) now = Sys_ClockFeed(i * kTick);
    EXPECT_EQ(now, 1e15);
    now = Sys_ClockFeed(100001 * kTick);  // the reading after 100,000 stalled ones adds a second
    EXPECT_GT(now, 1e15);
}

TEST(Clock, RealClockAdvancesAndSleeps) {
    ASSERT_TRUE(Sys_ClockSetup());
    Sys_SetClock(50.0);
    const double start = Sys_Seconds();
    EXPECT_GE(start, 50.0);
    Sys_Sleep(0.02);
    const double later = Sys_Seconds();
    EXPECT_GE(later - start, 0.019);
    EXPECT_LT(later - start, 1.0);
}

}  // namespace
