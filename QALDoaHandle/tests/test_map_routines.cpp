#include "QALDoaHandle/qalprivate.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>

namespace {

struct Map2d {
    mat2d_fp32* m;
    Map2d(int rows, int cols, float fill = 0.0f) : m(create_mat2d_fp32(rows, cols))
    {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                m->data[r][c] = fill;
    }
    ~Map2d() { destroy_mat2d_fp32(m); }
    float& at(int r, int c) { return m->data[r][c]; }
};

TEST(MapRoutines, ExtremesAndTheirSeeds)
{
    Map2d map(64, 48, 1.0f);
    fpoint2d max{}, min{};
    // Every cell equal: the seed wins everywhere.
    QALPrivate::findMaxMinWithEllipse(map.m, 10.0f, 10.0f, max, min);
    EXPECT_EQ(max.row, 32);
    EXPECT_EQ(max.col, 24);

    map.at(5, 7) = 9.0f;
    map.at(6, 1) = 9.0f; // equal, later in the scan
    map.at(40, 40) = -3.0f;
    QALPrivate::findMaxMin(map.m, max, min);
    EXPECT_EQ(max.value, 9.0f);
    EXPECT_EQ(max.row, 5);
    EXPECT_EQ(max.col, 7);
    EXPECT_EQ(min.value, -3.0f);
    EXPECT_EQ(min.row, 40);

    // Inside a small ellipse around (31.5, 23.5) neither extreme is seen.
    QALPrivate::findMaxMinWithEllipse(map.m, 5.0f, 5.0f, max, min);
    EXPECT_EQ(max.value, 1.0f);
    EXPECT_EQ(min.value, 1.0f);
    QALPrivate::findMaxMinWithOutEllipse(map.m, 5.0f, 5.0f, max, min);
    EXPECT_EQ(max.value, 9.0f);
    EXPECT_EQ(min.value, -3.0f);

    map.at(0, 0) = 100.0f;

    QALPrivate::findMaxMinWithRadius(map.m, 3, max, min);
    EXPECT_EQ(max.row, 32);
    EXPECT_EQ(max.col, 24);
    QALPrivate::findMaxMinWithOutRadius(map.m, 3, max, min);
    EXPECT_EQ(max.value, 100.0f);
}

TEST(MapRoutines, Peaks)
{
    Map2d map(10, 12);
    map.at(1, 1) = 2.0f;  // next to the edge: cells off the map count as 0
    map.at(5, 4) = 7.0f;
    map.at(5, 5) = 7.0f;  // hidden behind the peak at column 4
    map.at(8, 9) = 0.5f;   // below the threshold
    std::vector<fpoint2d> out{{50.0f, 0, 0}};
    QALPrivate::findpeaks(map.m, 10, 12, 1.0f, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].value, 50.0f); // earlier entries are sorted with the new ones
    EXPECT_EQ(out[1].value, 7.0f);
    EXPECT_EQ(out[1].col, 4);
    EXPECT_EQ(out[2].row, 1);
    EXPECT_EQ(out[2].col, 1);

    Map2d flat(2, 12, 5.0f);
    std::vector<fpoint2d> none;
    QALPrivate::findpeaks(flat.m, 2, 12, 1.0f, none);
    EXPECT_TRUE(none.empty());

    float window[25] = {};
    window[3] = 4.0f;
    EXPECT_TRUE(QALPrivate::isPeak(window, 4.0f));
    EXPECT_FALSE(QALPrivate::isPeak(window, 3.9f));
}

TEST(MapRoutines, BilinearResizeExtrapolatesAtTheEdges)
{
    Map2d from(64, 48);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 48; ++c)
            from.at(r, c) = static_cast<float>(r) + 100.0f * c;
    Map2d to(128, 96);
    QALPrivate::biLinearInterpol(from.m, to.m);
    // Row 0 samples the first index at -0.25, row 127 at 63.25: linear, so exact.
    EXPECT_NEAR(to.at(0, 0), -0.25f + 100.0f * -0.25f, 1e-3f);
    EXPECT_NEAR(to.at(127, 95), 63.25f + 100.0f * 47.25f, 1e-2f);

    std::unique_ptr<mat1d_fp32, void (*)(mat1d_fp32*)> pic(create_mat1d_fp32(600, 960), destroy_mat1d_fp32);
    QALPrivate::biLinearInterpolTrans(to.m, pic.get());
    // Picture column x samples the map's first index at (x + 0.5) x 128 / 960 - 0.5 of the doubled map.
    for (int x : {0, 17, 480, 959})
        for (int y : {0, 300, 599}) {
            const double sx = (x + 0.5) * (128.0 / 960.0) - 0.5;
            const double sy = (y + 0.5) * (96.0 / 600.0) - 0.5;
            const double r = sx * 0.5 - 0.25, c = sy * 0.5 - 0.25; // the doubled map is linear as well
            EXPECT_NEAR(pic->data[y * 960 + x], r + 100.0 * c, 2e-2) << x << "," << y;
        }
}

TEST(MapRoutines, PalettesByWorkedValues)
{
    std::unique_ptr<mat1d_fp32, void (*)(mat1d_fp32*)> values(create_mat1d_fp32(1, 6), destroy_mat1d_fp32);
    std::unique_ptr<mat1d_uint8, void (*)(mat1d_uint8*)> pic(create_mat1d_uint8(1, 18), destroy_mat1d_uint8);
    const float v[] = {1.0f, 2.65f, 2.7f, 0.0f, -1.0f, NAN};
    std::copy(v, v + 6, values->data);
    std::fill(pic->data, pic->data + 18, 77);
    QALPrivate::scale_bgr_mat(values.get(), 0.0f, 2.65f, pic.get());
    const auto px = [&](int i) { return cv::Vec3b(pic->data[3 * i], pic->data[3 * i + 1], pic->data[3 * i + 2]); };
    // 1.0 takes entry 100 (between the reference colours of 95 and 114).
    EXPECT_GE(px(0)[0], 220);
    EXPECT_LE(px(0)[0], 249);
    EXPECT_EQ(px(1), cv::Vec3b(47, 18, 62));
    EXPECT_EQ(px(2), cv::Vec3b(47, 18, 62));
    EXPECT_EQ(px(3), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(px(4), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(px(5), cv::Vec3b(0, 0, 0));

    // Reference colours are hit exactly: rainbow 95, iron 407, grey 125.
    values->data[0] = 95.0f;
    QALPrivate::scale_bgr_mat(values.get(), 0.0f, 265.0f, pic.get());
    EXPECT_EQ(px(0), cv::Vec3b(249, 186, 57));
    values->data[0] = 407.0f;
    QALPrivate::scale_bryw_mat(values.get(), 0.0f, 443.0f, pic.get());
    EXPECT_EQ(px(0), cv::Vec3b(149, 210, 236));
    values->data[0] = 125.0f;
    QALPrivate::scale_gray_mat(values.get(), 0.0f, 245.0f, pic.get());
    EXPECT_EQ(px(0), cv::Vec3b(116, 127, 147));
    values->data[0] = 0.5f; // halves round away from zero
    QALPrivate::scale_gray_mat(values.get(), 0.0f, 245.0f, pic.get());
    EXPECT_EQ(px(0), cv::Vec3b(1, 1, 1));

    // High equal to low: everything above is white.
    QALPrivate::scale_gray_mat(values.get(), 0.2f, 0.2f, pic.get());
    EXPECT_EQ(px(0), cv::Vec3b(255, 255, 255));

    // The 4-byte form writes alpha into every pixel, also the black ones.
    std::unique_ptr<mat1d_uint8, void (*)(mat1d_uint8*)> pic4(create_mat1d_uint8(1, 24), destroy_mat1d_uint8);
    QALPrivate::scale_bgra_mat(values.get(), 0.0f, 2.65f, 200, pic4.get());
    EXPECT_EQ(pic4->data[3], 200);
    EXPECT_EQ(pic4->data[4 * 4 + 3], 200);
    EXPECT_EQ(pic4->data[4 * 4], 0);
}

TEST(MapRoutines, OpenCvWrappers)
{
    cv::Mat a(2, 2, CV_8UC3, cv::Scalar(200, 10, 0)), b(2, 2, CV_8UC3, cv::Scalar(100, 10, 0)), out;
    QALPrivate::qalAddWeighted(a, b, out);
    EXPECT_EQ(out.at<cv::Vec3b>(1, 1), cv::Vec3b(255, 20, 0)); // saturates
    QALPrivate::qalCvtColor(a, out, cv::COLOR_BGR2GRAY);
    EXPECT_EQ(out.channels(), 1);
}

} // namespace
