#include <gtest/gtest.h>

#include "QALDoa5/kernel/qalcluster.h"
#include "kernel/qaldoatarget.h"

TEST(KernelCluster, KMeansOnIntegers)
{
    QALCluster c;
    using G = std::vector<std::vector<int>>;
    EXPECT_EQ(c.doKCluster({1, 2, 10, 11, 30, 31}, 3), (G{{1, 2}, {10, 11}, {30, 31}}));
    EXPECT_TRUE(c.doKCluster({1, 2}, 3).empty());
    EXPECT_EQ(c.group({5}, {3, 7}), (G{{5}, {}}));
    EXPECT_EQ(c.minIdx({4, 2, 2}), 1);
    EXPECT_EQ(c.minIdx({4}), 0);
    EXPECT_EQ(c.center({7, 8}), 7);
    EXPECT_EQ(c.center({-3, -4}), -3);
    EXPECT_EQ(c.sum({}), 0);
    EXPECT_TRUE(c.vec_equal({1, 2}, {1, 2}));
    EXPECT_FALSE(c.vec_equal({1, 2}, {1}));
    EXPECT_EQ(c.distance(3, -4), 7.0f);
    // Repeated first values leave a centre without members; the clustering
    // neither divides by zero nor loops forever, and reports the empty group.
    const G g = c.doKCluster({5, 5, 5, 9, 12}, 3);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_TRUE(g[1].empty() || g[2].empty());
}

TEST(KernelCluster, SpanFollowsTheLargestGroup)
{
    struct Case {
        std::vector<std::vector<int>> groups;
        int lo, hi;
    } cases[] = {
        // sizes 2, 5, 3; gap01 = 25, gap12 = 10: G1 with G2
        {{{100, 101}, {126, 127, 128, 129, 130}, {140, 141, 142}}, 126, 142},
        // sizes 4, 4, 2: the tie goes to G1; both gaps small
        {{{1, 2, 3, 4}, {10, 11, 12, 13}, {20, 21}}, 1, 21},
        // G0 largest, G1 far away
        {{{1, 2, 3, 4}, {40, 41}, {60}}, 1, 4},
        // G2 strictly largest, G1 close
        {{{1}, {10, 11}, {20, 21, 22}}, 10, 22},
    };
    for (const Case& c : cases) {
        int lo = 0, hi = 0;
        qalDoaChooseSpan(c.groups, lo, hi);
        EXPECT_EQ(lo, c.lo);
        EXPECT_EQ(hi, c.hi);
    }
}
