/*
 * Checks the array statistics, complex arithmetic and matrix median of QALBlas against values
 * worked out by hand, then the smoothing that turns samples into a map. The cases also pin
 * behaviour a caller could trip over: a skipped first element, NaN for empty input, ties and the
 * upper median. The smoothing test reuses one map, so each step also shows that predict replaces
 * what the step before left.
 */
#include "QALDoaHandle/qalblas.h"
#include "QALDoaHandle/qalgaussianprocessregression.h"

#include <gtest/gtest.h>

#include <cmath>

using qaldoahandle::QALGaussianProcessRegression;

namespace {

TEST(Blas, WorkedValues)
{
    const float a[] = {1, 2, 3};
    EXPECT_FLOAT_EQ(QALBlas::Sum(a, 3), 5.0f); // the first element is left out
    EXPECT_FLOAT_EQ(QALBlas::Sum(a, 1), 0.0f);
    // The first element is left out here too: 4 + 9 = 13. Mean and Var below use all three.
    EXPECT_FLOAT_EQ(QALBlas::SumQuad(a, 3), 13.0f);
    EXPECT_FLOAT_EQ(QALBlas::Mean(a, 3), 2.0f);
    EXPECT_TRUE(std::isnan(QALBlas::Mean(a, 0)));
    EXPECT_FLOAT_EQ(QALBlas::Var(a, 3, 2.0f), 2.0f / 3.0f);
    EXPECT_NEAR(QALBlas::Rms(a, 3, true), 0.70710678f, 1e-6f);
    EXPECT_TRUE(std::isnan(QALBlas::Rms(a, 1, true)));
    const float b[] = {3, 4};
    EXPECT_NEAR(QALBlas::Rms(b, 2, false), 3.5355339f, 1e-6f);
    EXPECT_NEAR(QALBlas::CrestFactor(b, 2, 4.0f), 4.0f / 3.5355339f, 1e-6f);
    EXPECT_NEAR(QALBlas::ShapeFactor(b, 2, 3.5355339f), 3.5355339f / 3.5f, 1e-6f);
    const float q[] = {1, 4};
    // The divisor is the squared mean of the square roots: ((1 + 2) / 2)² = 2.25.
    EXPECT_NEAR(QALBlas::LatitudeFactor(q, 2, 4.0f), 4.0f / 2.25f, 1e-6f);

    const float s[] = {5, 7, 7};
    int index = -1;
    EXPECT_EQ(QALBlas::findMax(s, 3, index), 7.0f);
    // Of two equal maxima the first index is reported.
    EXPECT_EQ(index, 1);
    EXPECT_EQ(QALBlas::findMin(s, 3, index), 5.0f);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(QALBlas::findMax(s, 3), 7.0f);
    EXPECT_EQ(QALBlas::findMin(s, 1), 5.0f);

    const float two[] = {-1, 1};
    // The fourth moment is 1, and 3 is taken off, so a normal distribution would give 0.
    EXPECT_FLOAT_EQ(QALBlas::Kurt(two, 2, 0.0f, 1.0f), -2.0f);
    EXPECT_FLOAT_EQ(QALBlas::Skew(two, 2, 0.0f, 1.0f), 0.0f);
}

TEST(Blas, ComplexArrays)
{
    float a[] = {3, 4, 0, 0};
    QALBlas::CplxNomal(a, 2);
    EXPECT_FLOAT_EQ(a[0], 0.6f);
    EXPECT_FLOAT_EQ(a[1], 0.8f);
    // A zero number has no direction: dividing by its magnitude of 0 gives NaN in both parts.
    EXPECT_TRUE(std::isnan(a[2]) && std::isnan(a[3]));

    const float x[] = {1, 2}, y[] = {3, -1};
    float out[2];
    QALBlas::CplxMul(x, y, out, 1); // (1 + 2i)(3 - i) = 5 + 5i
    EXPECT_FLOAT_EQ(out[0], 5.0f);
    EXPECT_FLOAT_EQ(out[1], 5.0f);
    QALBlas::CplxConJMul(x, y, out, 1); // (1 + 2i)(3 + i) = 1 + 7i
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], 7.0f);
    float angle;
    QALBlas::CplxAngle(y, &angle, 1);
    EXPECT_FLOAT_EQ(angle, std::atan2(-1.0f, 3.0f));
}

TEST(Blas, MedianOfAMatrix)
{
    float r0[] = {4, 1}, r1[] = {3, 2};
    float* m[] = {r0, r1};
    EXPECT_EQ(QALBlas::median2D(m, 2, 2), 3.0f); // upper of the two middle values
    float single[] = {5, 1, 9};
    float* s[] = {single};
    EXPECT_EQ(QALBlas::median2D(s, 1, 3), 5.0f);
    // Cells that are not numbers sort last and never break the ordering.
    float n0[] = {NAN, 2, NAN}, n1[] = {1, 3, NAN};
    float* n[] = {n0, n1};
    // Sorted, the six cells are 1, 2, 3 and three NaN; the upper middle one, at index 3, is NaN.
    EXPECT_TRUE(std::isnan(QALBlas::median2D(n, 2, 3)));
    float few[] = {1, NAN, 2, 3, 4};
    float* f[] = {few};
    EXPECT_EQ(QALBlas::median2D(f, 1, 5), 3.0f);
}

TEST(GaussianSmoothing, BumpsAtTheSamples)
{
    mat2d_fp32* map = create_mat2d_fp32(64, 48);
    QALGaussianProcessRegression::predit({{1.0f, 10, 20}}, map, 2.4f, 3.1622778e-5f);
    EXPECT_NEAR(map->data[10][20], 1.0000316f, 1e-6f);
    // Two columns away the squared distance is 4, over 2 * 2.4² = 11.52; the last argument is
    // added on top.
    EXPECT_NEAR(map->data[10][22], std::exp(-4.0f / 11.52f) + 3.1622778e-5f, 1e-6f);

    QALGaussianProcessRegression::predit({{1.0f, 10, 20}, {1.0f, 10, 20}}, map, 2.4f, 3.1622778e-5f);
    // Samples at the same place add up, the added constant included.
    EXPECT_NEAR(map->data[10][20], 2.0000632f, 1e-6f);

    QALGaussianProcessRegression::predit({}, map, 2.4f, 3.1622778e-5f);
    EXPECT_EQ(map->data[10][20], 0.0f);

    // Thresholded: only the sample of 7 takes part, as 1.0.
    QALGaussianProcessRegression::predit({{3.0f, 5, 5}, {7.0f, 30, 30}}, map, 2.4f, 0.0f, 5.0f, true);
    EXPECT_FLOAT_EQ(map->data[30][30], 1.0f);
    EXPECT_LT(map->data[5][5], 1e-6f);

    // The exponent is -4 / 4 here, while the rule seen in predict would give -4 / 8 for a width of
    // 2, so the two do not take the same width value.
    EXPECT_FLOAT_EQ(QALGaussianProcessRegression::kernel({0, 0, 0}, {0, 0, 2}, 2.0f, 0.5f), 0.5f + std::exp(-1.0f));
    destroy_mat2d_fp32(map);
}

} // namespace
