/*
 * Checks the Gaussian sums that QALGaussianProcessRegression writes into a rows x cols grid, and
 * the peak selection of its automatic form. Grids are compared with hand-worked numbers or with
 * expected, a plain double-precision sum over the samples. For the automatic form a map with
 * planted peaks goes in, and the result must equal the sum over just the peaks that should be
 * chosen.
 */
#include <QALDoa5/qalgpr.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<float> predict(const std::vector<fpoint2d>& samples, int rows, int cols, float l, float sigma)
{
    // Filled with -1 so that a cell the call leaves unwritten shows up; a zero could pass for a
    // result.
    std::vector<float> out(static_cast<size_t>(rows * cols), -1.f);
    QALGaussianProcessRegression::predit(samples, out.data(), rows, cols, l, sigma);
    return out;
}

// Sum of value * (exp(-d^2 / 2 l^2) + sigma), in double.
double expected(const std::vector<fpoint2d>& samples, int r, int c, double l, double sigma)
{
    double sum = 0;
    for (const auto& s : samples) {
        const double d2 = (r - s.row) * (r - s.row) + (c - s.col) * (c - s.col);
        // sigma sits inside the product, so a sample lifts the whole grid by value * sigma,
        // however far away it lies.
        sum += s.value * (std::exp(-d2 / (2 * l * l)) + sigma);
    }
    return sum;
}

} // namespace

TEST(QALGaussianProcessRegression, OneSampleGivesAGaussian)
{
    // Members run value, row, col: a peak of 2 at row 3, column 4. One column away gives 2 *
    // exp(-1/2) = 1.2131, two rows away 2 * exp(-4/2) = 0.2707.
    const std::vector<fpoint2d> one{{2.f, 3, 4}};
    const auto out = predict(one, 7, 9, 1.f, 0.f);
    EXPECT_FLOAT_EQ(out[3 * 9 + 4], 2.f);
    EXPECT_NEAR(out[3 * 9 + 5], 1.2131, 1e-4);
    EXPECT_NEAR(out[5 * 9 + 4], 0.2707, 1e-4);

    const auto offset = predict(one, 7, 9, 1.f, 0.1f);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR(offset[i], out[i] + 0.2f, 1e-6);

    // Without samples the grid must still be written: the -1 fill has to become 0.
    for (float v : predict({}, 4, 5, 1.f, 0.3f))
        EXPECT_EQ(v, 0.f);

    fpoint2d a{0, 1, 1}, b{0, 4, 5};
    // d^2 is 9 + 16 = 25 and the divisor 8 is 2 * 4, so the third argument stands for l^2 here,
    // not for l.
    EXPECT_NEAR(QALGaussianProcessRegressionPrivate::kernel(a, b, 4.f, 0.5f), std::exp(-25.0 / 8) + 0.5, 1e-6);
}

TEST(QALGaussianProcessRegression, AllFormsSumTheSamples)
{
    const std::vector<fpoint2d> samples{{1.f, 1, 1}, {-0.5f, 4, 6}, {3.f, 0, 7}};
    const int rows = 6, cols = 8;
    const auto flat = predict(samples, rows, cols, 1.5f, 0.025f);
    std::vector<float> viaCopy(static_cast<size_t>(rows * cols));
    QALGaussianProcessRegression::predit2(samples, viaCopy.data(), rows, cols, 1.5f, 0.025f);
    mat2d_fp32* m = create_mat2d_fp32(rows, cols);
    QALGaussianProcessRegression::predit(samples, m, 1.5f, 0.025f);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const float v = flat[static_cast<size_t>(r * cols + c)];
            EXPECT_NEAR(v, expected(samples, r, c, 1.5, 0.025), 1e-5);
            // Exact equality: a change of summing order in just one of the forms can break this.
            EXPECT_EQ(viaCopy[static_cast<size_t>(r * cols + c)], v);
            EXPECT_EQ(m->data[r][c], v);
        }
    destroy_mat2d_fp32(m);
}

TEST(QALGaussianProcessRegression, AutoProcessSelectsStrongInteriorPeaks)
{
    const int rows = 20, cols = 40;
    auto run = [&](const std::vector<float>& in, bool unit) {
        std::vector<float> out(in.size(), -1.f);
        QALGaussianProcessRegression::predit_auto_process(const_cast<float*>(in.data()), out.data(), rows, cols, 1.5f,
                                                          4.f, 0.025f, unit);
        return out;
    };
    // ASSERT leaves only this lambda: a mismatch stops at the first bad cell, and the next check
    // still runs.
    auto check = [&](const std::vector<float>& out, const std::vector<fpoint2d>& samples, double sigma) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                ASSERT_NEAR(out[static_cast<size_t>(r * cols + c)], expected(samples, r, c, 1.5, sigma), 1e-4)
                    << r << "," << c;
    };

    // Background of ones: median 1, threshold 4, offset 0.025.
    std::vector<float> map(static_cast<size_t>(rows * cols), 1.f);
    auto at = [&](int r, int c) -> float& { return map[static_cast<size_t>(r * cols + c)]; };
    at(5, 5) = 100;
    at(10, 20) = 10;
    at(15, 30) = 5;
    // It must not count as the largest peak either: 16 x 10 = 160 is below 200, so the peak at
    // (10, 20) would drop out.
    at(0, 10) = 200; // on the border: never a candidate
    // 16 x 5 is not above 100: the weakest peak is left out.
    check(run(map, true), {{1, 5, 5}, {1, 10, 20}}, 0.025);
    check(run(map, false), {{100, 5, 5}, {10, 10, 20}}, 0.025);
    // 16 x 7 = 112 is above 100, so the third peak now comes in.
    at(15, 30) = 7;
    check(run(map, false), {{100, 5, 5}, {10, 10, 20}, {7, 15, 30}}, 0.025);

    // Six equal peaks: the first five in the list's order. With equal
    // values that order is open, so compare the count of peaks redrawn.
    std::vector<float> six(static_cast<size_t>(rows * cols), 1.f);
    const int cells[6][2] = {{4, 4}, {4, 12}, {4, 20}, {12, 4}, {12, 12}, {12, 20}};
    for (const auto& p : cells)
        six[static_cast<size_t>(p[0] * cols + p[1])] = 50;
    const auto out = run(six, true);
    int redrawn = 0;
    // A redrawn cell holds about 1 + 5 * 0.025 = 1.125, the left-out one about 0.125, so 0.9 tells
    // them apart.
    for (const auto& p : cells)
        redrawn += out[static_cast<size_t>(p[0] * cols + p[1])] > 0.9f;
    EXPECT_EQ(redrawn, 5);

    // Nothing above the threshold inside: all zero.
    std::vector<float> flat(static_cast<size_t>(rows * cols), 1.f);
    flat[5] = 1000; // row 0, border
    for (float v : run(flat, false))
        EXPECT_EQ(v, 0.f);
}
