#include "gasleak/qalgasleaktable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

float rateAt(const QALGasleakTable& t, int dKey, int lKey)
{
    float rate = -1.0f;
    return t.lookup(dKey, lKey, rate) ? rate : -1.0f;
}

TEST(GasleakTable, ReadsRecordsAndSkipsOtherLines)
{
    using namespace std::string_literals;
    const std::string text = "60.9 1.0 5\r\n"     // level, distance, rate
                             "\n\n"
                             "61.0  1.0   6\r"    // runs of spaces separate
                             "61.1 1.0\n"         // two fields: skipped
                             "61.2 1.0 7 8\n"     // four fields: skipped
                             "61.3\t1.0 9\n"      // tabs do not separate: skipped
                             "x 1.0 10\n"         // not a number reads as 0
                             "60.9 1.0 99\n"      // same keys: the first wins
                             "61.5 1.0 nan\n"     // not finite: dropped
                             "61.6 1e30 3\n"      // key outside int: dropped
                             "61.7 1.0 +4\n"
                             " 61.8 1.0 2 \n"
                             "70.0 2.0 11\0"
                             "80.0 3.0 12\n"s;    // after the NUL: ignored
    const auto t = QALGasleakTable::parse(text);
    EXPECT_EQ(t.size(), 6u);
    EXPECT_EQ(rateAt(t, 10, 609), 5.0f);
    EXPECT_EQ(rateAt(t, 10, 610), 6.0f);
    EXPECT_EQ(rateAt(t, 10, 0), 10.0f);
    EXPECT_EQ(rateAt(t, 10, 617), 4.0f);
    EXPECT_EQ(rateAt(t, 10, 618), 2.0f);
    EXPECT_EQ(rateAt(t, 20, 700), 11.0f);
    EXPECT_EQ(rateAt(t, 30, 800), 11.0f); // clamped to the largest distance and level
    EXPECT_EQ(rateAt(t, 10, 613), -1.0f); // a hole inside the row misses
}

TEST(GasleakTable, OneDecimalValuesGiveTheirOwnKeys)
{
    // Keys are trunc(x * 10) in single precision; a value written with one
    // decimal must land on its own key, or a complete grid would have holes.
    for (int k = 0; k <= 3000; ++k) {
        const float v = std::stof(std::to_string(k / 10) + "." + std::to_string(k % 10));
        int key = -1;
        ASSERT_TRUE(QALGasleakTable::key(v, key));
        ASSERT_EQ(key, k) << v;
    }
    int key = 0;
    EXPECT_FALSE(QALGasleakTable::key(3e9f, key));
    EXPECT_FALSE(QALGasleakTable::key(-std::numeric_limits<float>::infinity(), key));
    EXPECT_FALSE(QALGasleakTable::key(std::numeric_limits<float>::quiet_NaN(), key));
}

TEST(GasleakTable, ClampsToTheActualExtremeKeys)
{
    // Ends that are not whole numbers: 1.5 m .. 30.5 m, levels 40.5 .. 41.5 dB.
    const auto t = QALGasleakTable::parse("40.5 1.5 1\n41.5 1.5 2\n40.5 30.5 3\n41.5 30.5 4\n41.0 30.5 5\n");
    struct Case { int d, l, wantD, wantL; float rate; };
    const Case cases[] = {
        {400, 500, 305, 415, 4}, {400, 0, 305, 405, 3}, {5, 420, 15, 415, 2},
        {-10, -10, 15, 405, 1}, {305, 410, 305, 410, 5},
    };
    for (const auto& c : cases) {
        int d = c.d, l = c.l;
        float rate = 0;
        ASSERT_TRUE(t.lookup(d, l, rate)) << c.d << " " << c.l;
        EXPECT_EQ(d, c.wantD);
        EXPECT_EQ(l, c.wantL);
        EXPECT_EQ(rate, c.rate);
    }
    int d = 100, l = 410; // inside the range, but no such row
    float rate = 0;
    EXPECT_FALSE(t.lookup(d, l, rate));
    d = 10;
    EXPECT_FALSE(QALGasleakTable().lookup(d, l, rate));
}

TEST(GasleakTable, HostileBytesDoNotBreakTheReader)
{
    std::string noise;
    unsigned x = 12345;
    for (int i = 0; i < 200000; ++i) {
        x = x * 1103515245u + 12345u;
        const char alphabet[] = "0123456789.-+e \r\n\tnaix";
        noise += alphabet[(x >> 16) % (sizeof(alphabet) - 1)];
    }
    const auto t = QALGasleakTable::parse(noise);
    int d = 10, l = 600;
    float rate = 0;
    t.lookup(d, l, rate);
    EXPECT_TRUE(std::isfinite(rate));

    const std::string longLine(1 << 20, '9');
    EXPECT_TRUE(QALGasleakTable::parse(longLine + " " + longLine + " 1").isEmpty());
    EXPECT_TRUE(QALGasleakTable::parse(std::string(1000, ' ')).isEmpty());
}

} // namespace
