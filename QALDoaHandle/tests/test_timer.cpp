#include "QALDoaHandle/qalrttimer.h"
#include "testsupport/test_pace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(RtTimer, TimespecArithmetic)
{
    timespec t{0, 999999999};
    QALRtTimer::add_timespec(&t, 1);
    EXPECT_EQ(t.tv_sec, 1);
    EXPECT_EQ(t.tv_nsec, 0);
    QALRtTimer::add_timespec(&t, 2500000000ul);
    EXPECT_EQ(t.tv_sec, 3);
    EXPECT_EQ(t.tv_nsec, 500000000);

    const timespec a{2, 500000000}, b{1, 0};
    EXPECT_FLOAT_EQ(a - b, 1500.0f);
    EXPECT_FLOAT_EQ(a + b, 3500.0f);
    EXPECT_TRUE(b < a);
    EXPECT_TRUE(a > b);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a == (timespec{2, 500000000}));
}

TEST(RtTimer, ElapsedTime)
{
    QALRtTimer timer(1000000);
    EXPECT_NEAR(timer.timeMs(), 0.0f, 20.0f);
    testsupport::letClockRun(std::chrono::milliseconds(50));
    const float took = timer.timeMs();
    EXPECT_GE(took, 49.0f);
    EXPECT_LT(took, 500.0f);

    // The interval counts in whole milliseconds: 1,500 us reads about 0.5 ms low.
    QALRtTimer fine(1500);
    EXPECT_LT(fine.timeMs(), 0.0f);
    EXPECT_EQ(fine.intervalUs(), 1500ul);
}

TEST(RtTimer, PacingRestartsAfterAnOverrun)
{
    QALRtTimer timer(20000);
    EXPECT_TRUE(timer.sleepToNextTime());
    testsupport::letClockRun(std::chrono::milliseconds(60));
    const testsupport::Stopwatch before;
    EXPECT_FALSE(timer.sleepToNextTime()); // late: no sleep
    EXPECT_LT(before.took(), std::chrono::milliseconds(10));
    // The next deadline lies one interval after the late call.
    EXPECT_TRUE(timer.sleepToNextTime());
    EXPECT_GE(before.took(), std::chrono::milliseconds(19));

    // Intervals beyond 32-bit nanoseconds keep their length.
    QALRtTimer slow(5000000);
    EXPECT_NEAR(slow.timeMs(), 0.0f, 20.0f);
}

} // namespace
