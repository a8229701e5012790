/*
 * Feeds distance estimates to QALDoaDistanceConfig and checks when it reports nothing (0), in
 * progress (1) or settled (2). A result other than -1 is expected only in the settled state. The
 * tests build on a window of recent estimates, so how many are fed and in what order matters.
 */
#include "QALDoaHandle/qaldoadistanceconfig.h"
#include "testsupport/test_pace.h"

#include <gtest/gtest.h>


namespace {

TEST(DistanceConfig, SettlesOnTheEleventhAgreeingEstimate)
{
    struct Case { float value; float want; };
    // The result is cut to one decimal: 2.37 gives 2.3. The values 2.3f, 0.7f and 3.3f lie just
    // below their decimal, so cutting them without care would give 2.2, 0.6 and 3.2.
    for (const Case c : {Case{2.0f, 2.0f}, Case{2.37f, 2.3f}, Case{2.3f, 2.3f}, Case{0.7f, 0.7f}, Case{3.3f, 3.3f}}) {
        QALDoaDistanceConfig dc;
        for (int i = 0; i < 10; ++i)
            dc.feedDis(c.value);
        EXPECT_EQ(dc.getDistanceProcessStatus(), 0);
        EXPECT_EQ(dc.getDistanceResult(), -1.0f);
        dc.feedDis(c.value);
        EXPECT_EQ(dc.getDistanceProcessStatus(), 2);
        EXPECT_FLOAT_EQ(dc.getDistanceResult(), c.want) << c.value;
    }
}

TEST(DistanceConfig, IgnoresEstimatesOfZeroOrLess)
{
    QALDoaDistanceConfig dc;
    for (int i = 0; i < 10; ++i)
        dc.feedDis(2.0f);
    dc.feedDis(0.0f);
    dc.feedDis(-3.0f);
    EXPECT_EQ(dc.getDistanceProcessStatus(), 0); // the window still holds ten
    dc.feedDis(2.0f);
    EXPECT_EQ(dc.getDistanceProcessStatus(), 2);
}

TEST(DistanceConfig, ModerateSpreadKeepsASettledDistance)
{
    QALDoaDistanceConfig dc;
    for (int i = 0; i < 11; ++i)
        dc.feedDis(2.0f);
    // A variance of 0.144 keeps the settled distance as it was.
    const float moderate[] = {1.62f, 2.38f};
    // Ten more estimates push the old equal ones out of weight.
    for (int i = 0; i < 10; ++i)
        dc.feedDis(moderate[i % 2]);
    EXPECT_EQ(dc.getDistanceProcessStatus(), 2);
    EXPECT_FLOAT_EQ(dc.getDistanceResult(), 2.0f);
    // A wide spread falls back to in progress.
    const float wide[] = {1.0f, 3.0f};
    for (int i = 0; i < 10; ++i)
        dc.feedDis(wide[i % 2]);
    EXPECT_EQ(dc.getDistanceProcessStatus(), 1);
    EXPECT_EQ(dc.getDistanceResult(), -1.0f);
}

TEST(DistanceConfig, InProgressLapsesAfterASecond)
{
    QALDoaDistanceConfig dc;
    const float alternating[] = {1.4f, 2.2f};
    // Six of 1.4 and five of 2.2 have a variance of about 0.159, too much to settle from the
    // start.
    for (int i = 0; i < 11; ++i)
        dc.feedDis(alternating[i % 2]);
    EXPECT_EQ(dc.getDistanceProcessStatus(), 1);
    testsupport::letClockRun(std::chrono::milliseconds(1100));
    EXPECT_EQ(dc.getDistanceProcessStatus(), 0);
    // Asked again, the state stays at 0: the lapse is not undone by reading it.
    EXPECT_EQ(dc.getDistanceProcessStatus(), 0);
}

} // namespace
