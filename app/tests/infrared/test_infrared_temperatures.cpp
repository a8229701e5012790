/*
 * Checks temperature lookups on frames built in memory: single points, rectangles and the
 * whole-frame extremes. The buffer has ten header values followed by the pixels row by row, so
 * pixel (r, c) of a frame w wide lies at r * w + c + 10. Lookups take view positions, where x
 * counts rows from the bottom and y is the column, while the extremes they return carry the
 * frame's row in x and column in y. A frame has to be set first; before that, lookups find
 * nothing.
 */
#include "devices/imager/data/ir/qal_data_infrared_image_v1.h"

#include "ir_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {


// Pixel (r, c) holds its own buffer index, so a result names the pixel read.
void loadIndexFrame(QALDataInfraredImageV1& ir, int w, int h)
{
    // The indexes stay far below 2^24, so float holds them exactly and the tests can compare with
    // EXPECT_EQ.
    ASSERT_TRUE(ir.setTemperatureFrame(
        irfix::frameBuffer(w, h, [w](int r, int c) { return float(r * w + c + 10); }), w, h));
}

} // namespace

TEST(InfraredTemperatures, PointLookupMapsViewToFrameAndChecksBothBounds)
{
    QALDataInfraredImageV1 ir;
    EXPECT_EQ(ir.findTemperature(0, 0), irfix::none) << "no frame loaded";
    loadIndexFrame(ir, 384, 288);
    // View (0, 0) is the first pixel of the bottom row: 287 * 384 + 10 = 110218. View (287, 383)
    // is the end of row 0: 383 + 10 = 393.
    struct Case {
        int x, y;
        double expected;
    } cases[] = {
        {0, 0, 287 * 384 + 10},
        {287, 383, 393},
        {287, 0, 10},
        {1, 5, 286 * 384 + 5 + 10},
        {288, 0, irfix::none}, // past the last row
        {0, 384, irfix::none}, // past the last column: no wrap into the next row
        {-1, 0, irfix::none},
        {0, -1, irfix::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ir.findTemperature(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(InfraredTemperatures, RectangleSearchCoversTheRowsAndColumnsOfThePointMapping)
{
    QALDataInfraredImageV1 ir;
    EXPECT_FALSE(ir.findRectTemperature(0, 0, 10, 10).found) << "no frame loaded";
    loadIndexFrame(ir, 384, 288);

    const RectTemperature r = ir.findRectTemperature(10, 20, 30, 40);
    ASSERT_TRUE(r.found);
    // View x 10..30 are rows 277..257, as findTemperature reads them.
    EXPECT_EQ(r.maxPoint.x, 277);
    // Values grow with the index, so the maximum sits in the highest row and last column searched,
    // both ends included: 277 * 384 + 40 + 10 = 106418.
    EXPECT_EQ(r.maxPoint.y, 40);
    EXPECT_EQ(r.minPoint.x, 257);
    EXPECT_EQ(r.minPoint.y, 20);
    EXPECT_EQ(r.maxPoint.temperature, ir.findTemperature(10, 40));
    EXPECT_EQ(r.minPoint.temperature, ir.findTemperature(30, 20));

    // On a small frame, every rectangle (also ones reaching out of the frame)
    // finds exactly the extremes of the points inside it.
    QALDataInfraredImageV1 small;
    loadIndexFrame(small, 5, 4);
    // This frame has x from 0 to 3 and y from 0 to 4. The third and fourth rectangles are cut to
    // it, {-2, -2, 1, 1} leaving x and y from 0 to 1; the last is the single pixel (3, 4).
    const int rects[][4] = {{0, 0, 3, 4}, {1, 1, 2, 3}, {-2, -2, 1, 1}, {2, 3, 9, 9}, {3, 4, 3, 4}};
    for (const auto& q : rects) {
        double lo = std::numeric_limits<double>::infinity(), hi = irfix::none;
        for (int x = q[0]; x <= q[2]; ++x)
            for (int y = q[1]; y <= q[3]; ++y)
                if (const double t = small.findTemperature(x, y); t != irfix::none) {
                    lo = std::min(lo, t);
                    hi = std::max(hi, t);
                }
        const RectTemperature got = small.findRectTemperature(q[0], q[1], q[2], q[3]);
        ASSERT_TRUE(got.found);
        EXPECT_EQ(got.maxPoint.temperature, hi) << q[0] << q[1] << q[2] << q[3];
        EXPECT_EQ(got.minPoint.temperature, lo) << q[0] << q[1] << q[2] << q[3];
    }
    EXPECT_FALSE(small.findRectTemperature(10, 10, 20, 20).found) << "entirely outside";
}

TEST(InfraredTemperatures, EqualExtremesGoToTheLaterPixelInRowOrder)
{
    QALDataInfraredImageV1 ir;
    auto b = irfix::frameBuffer(4, 3, [](int, int) { return 20.0f; });
    b[0 * 4 + 1 + 10] = 50.0f; // row 0
    b[2 * 4 + 0 + 10] = 50.0f; // row 2: later
    ASSERT_TRUE(ir.setTemperatureFrame(b, 4, 3));
    // Covers the whole frame. Ties follow frame rows, not view x: row 2, the later one, is view x
    // = 0.
    const RectTemperature r = ir.findRectTemperature(0, 0, 2, 3);
    EXPECT_EQ(r.maxPoint.x, 2);
    EXPECT_EQ(r.maxPoint.y, 0);
    EXPECT_EQ(r.minPoint.x, 2) << "all other pixels tie at 20: the last one wins";
    EXPECT_EQ(r.minPoint.y, 3);
}

TEST(InfraredTemperatures, WholeFrameAreaComesFromTheHeader)
{
    QALDataInfraredImageV1 ir;
    // All pixels are 0, so the extremes expected below can only come from the header.
    auto b = irfix::frameBuffer(384, 288, [](int, int) { return 0.0f; });
    // Header positions are fractional and come column first; they are cut, not rounded, so 200.7
    // gives column 200 and 20.9 gives row 20.
    b[1] = 200.7f; // max column
    b[2] = 100.2f; // max row
    b[3] = 55.5f;
    b[4] = 10.0f;
    b[5] = 20.9f;
    b[6] = -3.5f;
    ASSERT_TRUE(ir.setTemperatureFrame(b, 384, 288));
    ir.calculateMaxMinArea();
    const auto& g = *ir.globalArea;
    EXPECT_EQ(g.name(), QStringLiteral("G"));
    EXPECT_EQ(g.rect, (QALInfraredRect{0, 0, 288, 384}));
    EXPECT_EQ(g.maxPoint.x, 100);
    EXPECT_EQ(g.maxPoint.y, 200);
    EXPECT_FLOAT_EQ(g.maxPoint.temperature, 55.5);
    EXPECT_EQ(g.minPoint.x, 20);
    EXPECT_EQ(g.minPoint.y, 10);
    EXPECT_FLOAT_EQ(g.minPoint.temperature, -3.5);

    // A 384 x 288 frame needs 110592 + 10 values. The short buffer is refused and the earlier
    // frame stays loaded.
    EXPECT_FALSE(ir.setTemperatureFrame(std::vector<float>(5), 384, 288)) << "a buffer of the wrong length";
    EXPECT_TRUE(ir.hasTemperatures());
}
