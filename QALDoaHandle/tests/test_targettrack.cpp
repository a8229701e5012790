#include "QALDoaHandle/qaltargettrack.h"

#include <gtest/gtest.h>

namespace {

fpoint2d pt(float value, int row, int col)
{
    return fpoint2d{value, row, col};
}

TEST(TargetTrack, NewTargetsTakeTheSmallestFreeIds)
{
    QALTargetTrack t;
    t.FeedData({pt(1, 0, 0), pt(2, 10, 10), pt(3, 20, 20)});
    EXPECT_TRUE(t.getTargetPoints().empty());
    // Target 1 misses 10 calls and is gone; its id is handed out again.
    for (int i = 0; i < 10; ++i)
        t.FeedData({pt(1, 0, 0), pt(3, 20, 20)});
    EXPECT_EQ(t.createId({}), 1);
    t.FeedData({pt(1, 0, 0), pt(3, 20, 20), pt(9, 40, 40)}); // takes id 1
    t.FeedData({pt(1, 0, 0), pt(3, 20, 20), pt(9, 40, 40), pt(5, 60, 60)}); // takes id 3
    EXPECT_EQ(t.createId({}), 4);
}

TEST(TargetTrack, ReachCountsAndReporting)
{
    QALTargetTrack t;
    t.FeedData({pt(1, 0, 0)});
    // Exactly 5 cells away in a line is out of reach: a second target. The
    // points below stay out of each other's reach.
    t.FeedData({pt(1, 0, 0), pt(2, 5, 0)});
    // 15 more hits in a row: 10 + 16 = 26 for target 0, reported.
    for (int i = 0; i < 14; ++i)
        t.FeedData({pt(1, 0, 1), pt(2, 5, 0)});
    EXPECT_TRUE(t.getTargetPoints().empty());
    t.FeedData({pt(1, 0, 2), pt(2, 5, 0)});
    auto reported = t.getTargetPoints();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].id, 0);
    EXPECT_EQ(reported[0].trackCount, 26);
    EXPECT_EQ(reported[0].col, 2);
    EXPECT_TRUE(reported[0].trackFlag);

    // The count stops at 50; a call without points costs one.
    for (int i = 0; i < 40; ++i)
        t.FeedData({pt(1, 0, 1), pt(7, 5, 0)});
    t.FeedData({});
    reported = t.getTargetPoints();
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0].value, 7.0f); // largest first
    EXPECT_EQ(reported[0].trackCount, 49);
    EXPECT_FALSE(reported[0].trackFlag);
}

TEST(TargetTrack, OneTargetTakesEveryPointInReach)
{
    QALTargetTrack t;
    t.FeedData({pt(1, 0, 0)});
    t.FeedData({pt(1, 1, 0), pt(2, 2, 0)});
    EXPECT_EQ(t.createId({}), 1);
    EXPECT_TRUE(t.containId({TargetPoint{0, 0, 0, 3, 10, false}}, 3));
    EXPECT_FALSE(t.containId({}, 0));
    TargetPoint pendingZero{};
    pendingZero.id = 1;
    EXPECT_EQ(t.createId({pendingZero}), 2);
}

} // namespace
