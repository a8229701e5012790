// Key lists, their order, and the cutting of the contents pages.

#include "data/qal_contents_info.h"
#include "data/qal_data_list.h"

#include <gtest/gtest.h>

using S = QALScenarioSceneModeType;

TEST(DataList, SortsFourScenesAndKeepsInsertionOrderOfTheOthers)
{
    // The keys go in unsorted in every scene but gas, so the result shows which scenes are sorted
    // and which keep the order of adding.
    QALDataList list;
    for (const char* k : {"b2", "b1", "b3"})
        list.addScenarioSceneModeKey(S::base, k);
    for (const char* k : {"g1", "g2"})
        list.addScenarioSceneModeKey(S::gas, k);
    for (const char* k : {"s2", "s1"})
        list.addScenarioSceneModeKey(S::soundLevelMeter, k);
    for (const char* k : {"v2", "v1"})
        list.addScenarioSceneModeKey(S::valve, k);
    EXPECT_TRUE(list.orderedList.get().isEmpty()) << "adding leaves orderedList alone";

    int notified = 0;
    // Counts changes of the whole list: nine keys are put in order, yet watchers hear of it once.
    auto sub = list.orderedList.watch([&](const QStringList&) { ++notified; });
    list.updateOrderedList(true);
    EXPECT_EQ(list.orderedList.get(), QStringList({"b1", "b2", "b3", "g1", "g2", "s2", "s1", "v2", "v1"}));
    EXPECT_EQ(notified, 1);
    // False turns round the base and gas keys only. The scenes keep their places, and the sound
    // level meter and valve keys stay as added.
    list.updateOrderedList(false);
    EXPECT_EQ(list.orderedList.get(), QStringList({"b3", "b2", "b1", "g2", "g1", "s2", "s1", "v2", "v1"}));
    // Code-unit order, not the locale's: capitals before small letters.
    QALDataList cased;
    for (const char* k : {"a", "B", "b"})
        cased.addScenarioSceneModeKey(S::power, k);
    cased.updateOrderedList(true);
    // B is 0x42, a is 0x61 and b is 0x62; a locale's order would usually give a, B, b.
    EXPECT_EQ(cased.orderedList.get(), QStringList({"B", "a", "b"}));
}

TEST(DataList, SelectionAndRemovalReachEverySceneList)
{
    QALDataList list;
    list.addScenarioSceneModeKey(S::base, "k");
    list.updateOrderedList(true);
    // The record's scene changed since its key was added.
    list.updateContentDataList(S::gas, "k", true);
    EXPECT_TRUE(list.baseList.get().isEmpty());
    EXPECT_EQ(list.gasList.get(), QStringList({"k"}));
    list.updateContentDataList(S::gas, "k", true);
    EXPECT_EQ(list.length(), 1) << "no duplicate key";
    // The scene named is wrong on purpose: the key is in the gas list and must still be found and
    // removed.
    list.removeData(S::power, "k");
    EXPECT_EQ(list.length(), 0);
    EXPECT_TRUE(list.orderedList.get().isEmpty());
    // A key that is not listed has page number -1.
    EXPECT_EQ(list.getPageNum(S::gas, "k"), -1);
}

namespace {

struct PaginationCase {
    const char* name;
    // Record counts in the order base, power, gas, mechanical, sound level meter, valve.
    std::array<int, 6> counts;
    QList<QALContentsPage> pages;
};

// The start index runs on across scenes: after 10 base records the first gas block starts at 10,
// not 0.
QALContentsInfo block(S s, int start, int count) { return QALContentsInfo{s, start, count}; }

} // namespace

TEST(Contents, PaginationTable)
{
    // The figures fit a head of 3 rows per block, 34 rows per page and one totals row after the
    // last gas record. 10 base and 18 gas would take 3 + 10 + 3 + 18 = 34 and leave no row for the
    // totals, so one gas record moves on with them. With 28 base the power head just fits, giving
    // a block of count 0.
    const std::vector<PaginationCase> cases = {
        {"31 base", {31, 0, 0, 0, 0, 0}, {{block(S::base, 0, 31)}}},
        {"32 base", {32, 0, 0, 0, 0, 0}, {{block(S::base, 0, 31)}, {block(S::base, 31, 1)}}},
        {"28 base 5 power",
         {28, 5, 0, 0, 0, 0},
         {{block(S::base, 0, 28), block(S::power, 28, 0)}, {block(S::power, 28, 5)}}},
        {"10 base 20 gas",
         {10, 0, 20, 0, 0, 0},
         {{block(S::base, 0, 10), block(S::gas, 10, 18)}, {block(S::gas, 28, 2)}}},
        {"10 base 18 gas",
         {10, 0, 18, 0, 0, 0},
         {{block(S::base, 0, 10), block(S::gas, 10, 17)}, {block(S::gas, 27, 1)}}},
        {"30 gas", {0, 0, 30, 0, 0, 0}, {{block(S::gas, 0, 30)}}},
        {"31 gas", {0, 0, 31, 0, 0, 0}, {{block(S::gas, 0, 30)}, {block(S::gas, 30, 1)}}},
        {"27 base 1 gas",
         {27, 0, 1, 0, 0, 0},
         {{block(S::base, 0, 27), block(S::gas, 27, 0)}, {block(S::gas, 27, 1)}}},
        {"34 base", {34, 0, 0, 0, 0, 0}, {{block(S::base, 0, 31)}, {block(S::base, 31, 3)}}},
        {"one of each",
         {1, 1, 1, 1, 1, 1},
         {{block(S::base, 0, 1), block(S::power, 1, 1), block(S::gas, 2, 1), block(S::mechanical, 3, 1),
           block(S::soundLevelMeter, 4, 1), block(S::valve, 5, 1)},
          {}}},
        {"nothing", {0, 0, 0, 0, 0, 0}, {}},
    };
    for (const PaginationCase& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QALContentsPage> expected = c.pages;
        // Empty pages are not expected in the result. The case with one of each scene lists one,
        // and it is dropped here before comparing.
        expected.removeAll(QALContentsPage{});
        EXPECT_EQ(qalPaginateContents(c.counts), expected);
    }
}

// The gas table's totals take a row per currency where first-generation
// losses are of several: every page keeps room for all the rows it holds,
// the totals' beside the last gas rows.
TEST(Contents, PaginationKeepsRoomForEveryTotalsRow)
{
    for (int totals = 1; totals <= 4; ++totals)
        for (int base : {0, 10, 27})
            for (int gas = 1; gas <= 70; ++gas) {
                SCOPED_TRACE(testing::Message() << totals << " totals rows, " << base << " base, " << gas << " gas");
                // Gas rows met so far over all pages, used to find the page that holds the last
                // one.
                int shown = 0;
                for (const QALContentsPage& page : qalPaginateContents({base, 0, gas, 0, 0, 0}, totals)) {
                    int used = 0;
                    for (const QALContentsInfo& b : page) {
                        // A block costs its head even when it has no rows, as when only the head
                        // fits at the foot of a page.
                        used += kContentsBlockHead + b.count;
                        if (b.scenarioMode != S::gas || b.count == 0)
                            continue;
                        shown += b.count;
                        // The totals are charged to the page where the last gas row stands, and to
                        // no other.
                        if (shown == gas)
                            used += totals;
                    }
                    ASSERT_LE(used, kContentsPageRows);
                }
                // No gas row is lost or repeated. It also proves that the totals were charged,
                // since that happens only when the count is reached.
                ASSERT_EQ(shown, gas);
            }
}
