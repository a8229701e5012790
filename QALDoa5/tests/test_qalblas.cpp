/*
 * Checks the array, vector, matrix and peak helpers on small inputs whose results can be worked
 * out by hand. The tests share no data: each builds its own buffers and frees those that come from
 * a create function. Peak searches go through Map, which holds a zeroed grid and hands it to
 * array_findpeak2d, and samePoint compares the hits. Results that are exactly representable are
 * compared exactly, interpolated ones mostly within a tolerance.
 */
#include <QALDoa5/qalblas.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// A row-major grid that starts at zero, so a test sets just the cells it cares about.
struct Map {
    int rows, cols;
    std::vector<float> v;
    Map(int r, int c) : rows(r), cols(c), v(static_cast<size_t>(r * c), 0.f) {}
    float& at(int r, int c) { return v[static_cast<size_t>(r * cols + c)]; }
    // The search adds to the list it is given. Taking start by value lets a test pass earlier hits
    // as a literal and get the merged list back.
    std::vector<fpoint2d> peaks(float threshold, std::vector<fpoint2d> start = {})
    {
        array_findpeak2d(v.data(), rows, cols, threshold, start, 0, rows, 0, cols);
        return start;
    }
};

// Exact comparison works because the tests store small integers, which a float holds without
// rounding.
bool samePoint(const fpoint2d& p, float value, int row, int col)
{
    return p.value == value && p.row == row && p.col == col;
}

} // namespace

TEST(QALBlas, ElementWiseArrayOperations)
{
    float a[5] = {1, -2, 4, NAN, 9};
    array_scale_fp32_anchor(a, 2.f, 3);
    EXPECT_EQ(a[0], 2.f);
    EXPECT_EQ(a[1], -4.f);
    EXPECT_EQ(a[2], 8.f);
    EXPECT_EQ(a[4], 9.f); // beyond n
    array_setfloor_fp32(a, 0.f, 5);
    EXPECT_EQ(a[1], 0.f);
    // A NaN compares false with any floor, so it has to pass through instead of being turned into
    // 0 and hidden.
    EXPECT_TRUE(std::isnan(a[3]));
    float b[3] = {4, -1, 2};
    array_sqrt_fp32_anchor(b, 3);
    EXPECT_EQ(b[0], 2.f);
    // The root of a negative value is NaN; it is not clamped to 0.
    EXPECT_TRUE(std::isnan(b[1]));
    EXPECT_FLOAT_EQ(b[2], std::sqrt(2.f));
}

TEST(QALBlas, LineSpaceAndExtremes)
{
    vec_fp32* v = create_vec_fp32(5);
    // Both ends are included, so five values have four steps of (1 - -1) / 4 = 0.5.
    vec_fp32_linespace(v, -1.f, 1.f);
    const float want[5] = {-1, -0.5f, 0, 0.5f, 1};
    for (int k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ(v->data[k], want[k]);
    destroy_vec_fp32(v);

    vec_fp32* one = create_vec_fp32(1);
    // With one value there are no steps to divide by, and the start value is the result.
    vec_fp32_linespace(one, 3.f, 7.f);
    EXPECT_EQ(one->data[0], 3.f);
    destroy_vec_fp32(one);

    vec_fp32* x = create_vec_fp32(5);
    // Both extremes occur twice, so the indices 1 and 3 expected below show that the first
    // occurrence wins.
    const float values[5] = {1, 3, 3, -2, -2};
    std::copy(values, values + 5, x->data);
    float m = 0;
    int index = -1;
    vec_fp32_find_max(x, m, index);
    EXPECT_EQ(m, 3.f);
    EXPECT_EQ(index, 1);
    vec_fp32_find_min(x, m, index);
    EXPECT_EQ(m, -2.f);
    EXPECT_EQ(index, 3);
    vec_fp32_find_max(x, m);
    EXPECT_EQ(m, 3.f);
    vec_fp32_find_min(x, m);
    EXPECT_EQ(m, -2.f);
    destroy_vec_fp32(x);

    vec_fp32* empty = create_vec_fp32(0);
    // An empty vector has no extreme, and the outputs must keep what the caller put in. 42 and 7
    // make any write visible.
    m = 42.f;
    index = 7;
    vec_fp32_find_max(empty, m, index);
    EXPECT_EQ(m, 42.f);
    EXPECT_EQ(index, 7);
    destroy_vec_fp32(empty);
}

TEST(QALBlas, BilinearResizeReproducesLinearFields)
{
    // A linear field is reproduced exactly by bilinear interpolation,
    // including the linear extrapolation beyond the outer cell centres.
    mat2d_fp32* src = create_mat2d_fp32(2, 2);
    // The field is 2 * row + column, which the check below evaluates at fractional positions.
    src->data[0][0] = 0;
    src->data[0][1] = 1;
    src->data[1][0] = 2;
    src->data[1][1] = 3;
    mat2d_fp32* dst = create_mat2d_fp32(4, 4);
    mat_fp32_bilinearInterpol(src, dst);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // Cell centres are aligned, not corners: target cell i sits at (i + 0.5) * 2 / 4 - 0.5
            // in source rows. Row 0 lands at -0.25 and row 3 at 1.25, both outside the source
            // centres 0 and 1.
            const double y = (i + 0.5) * 0.5 - 0.5, x = (j + 0.5) * 0.5 - 0.5;
            EXPECT_NEAR(dst->data[i][j], 2 * y + x, 1e-6);
        }
    // At (-0.25, -0.25) the field is 2 * -0.25 - 0.25 = -0.75. Clamping to the outer cells would
    // give 0 here and 3 in the opposite corner.
    EXPECT_NEAR(dst->data[0][0], -0.75, 1e-6);
    EXPECT_NEAR(dst->data[3][3], 3.75, 1e-6);
    destroy_mat2d_fp32(dst);
    destroy_mat2d_fp32(src);

    // Same size copies; shrinking samples between centres.
    mat2d_fp32* big = create_mat2d_fp32(6, 9);
    // The sine term makes the field nonlinear, so mixing in a neighbour by mistake would change
    // the values.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 9; ++c)
            big->data[r][c] = 1.5f * r - 0.25f * c + std::sin(static_cast<float>(r * c));
    mat2d_fp32* same = create_mat2d_fp32(6, 9);
    mat_fp32_bilinearInterpol(big, same);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 9; ++c)
            EXPECT_FLOAT_EQ(same->data[r][c], big->data[r][c]);
    destroy_mat2d_fp32(same);
    destroy_mat2d_fp32(big);

    // One source row is held constant across the rows instead of being read past.
    mat2d_fp32* row = create_mat2d_fp32(1, 2);
    row->data[0][0] = 1;
    row->data[0][1] = 3;
    mat2d_fp32* out = create_mat2d_fp32(3, 2);
    mat_fp32_bilinearInterpol(row, out);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(out->data[i][0], 1.f);
        EXPECT_FLOAT_EQ(out->data[i][1], 3.f);
    }
    destroy_mat2d_fp32(out);
    destroy_mat2d_fp32(row);
}

TEST(QALBlas, PointDistances)
{
    // The values 9 and -3 must not enter the distance, which is 3 * 3 + 4 * 4 = 25 from rows and
    // columns alone.
    const fpoint2d a{9.f, 1, 2}, b{-3.f, 4, 6};
    EXPECT_EQ(point_quad(a, b), 25.f);
    EXPECT_EQ(point_distance(a, b), 5.f);
    EXPECT_EQ(point_quad(a, a), 0.f);
}

TEST(QALBlas, SmallPeakTests)
{
    float cells[25];
    // Each cell holds its column number, so a row reads 0, 1, 2, 3, 4.
    for (int i = 0; i < 25; ++i)
        cells[i] = static_cast<float>(i % 5);
    float* rows[5];
    for (int r = 0; r < 5; ++r)
        rows[r] = cells + r * 5;
    rows[2][2] = 4.f; // ties with column 4 do not prevent the peak
    EXPECT_TRUE(isPeak(rows, 0, 0));
    rows[0][4] = 5.f;
    EXPECT_FALSE(isPeak(rows, 0, 0));
    // Shifted down by two rows: centre (0, 2), rows 0..2 examined; (0, 4) still beats it.
    EXPECT_FALSE(isPeak(rows, 2, 0));
    // Shifted up by two rows: centre (2, 2), rows 2..4 examined, (0, 4) is out of view.
    EXPECT_TRUE(isPeak(rows, -2, 0));

    // The largest cell in view is the 5 just written at (0, 4): 4.5 loses to it, while 5 ties and
    // still counts as a peak.
    EXPECT_FALSE(isPeak2(cells, 4.5f));
    EXPECT_TRUE(isPeak2(cells, 5.f));
    // With a count of 0 nothing is compared, so even -1 passes. Three cells hold 0, 1, 2 and tie
    // with 2; the fourth holds 3 and beats it.
    EXPECT_TRUE(isPeak3(cells, -1.f, 0));
    EXPECT_TRUE(isPeak3(cells, 2.f, 3));
    EXPECT_FALSE(isPeak3(cells, 2.f, 4));
    EXPECT_EQ(bufMax(cells, 4), 3.f);
    EXPECT_EQ(bufMax(cells, 1), 0.f);
}

TEST(QALBlas, PeakSearch)
{
    {
        // A tie with the cell to the left rules a candidate out, so a plateau is reported once and
        // not once per cell.
        Map m(12, 20); // equal neighbours: only the leftmost
        m.at(5, 10) = 7;
        m.at(5, 11) = 7;
        const auto p = m.peaks(1.f);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_TRUE(samePoint(p[0], 7, 5, 10));
    }
    {
        // Cells up to two rows and columns away compete, so a gap of three columns keeps both
        // peaks.
        Map m(12, 20); // three columns apart: both, strongest first
        m.at(5, 10) = 4;
        m.at(5, 13) = 6;
        const auto p = m.peaks(1.f);
        ASSERT_EQ(p.size(), 2u);
        EXPECT_TRUE(samePoint(p[0], 6, 5, 13));
        EXPECT_TRUE(samePoint(p[1], 4, 5, 10));
    }
    {
        // The two cells are two rows and two columns apart, at the very corner of the 5 x 5
        // neighbourhood.
        Map m(12, 20); // a greater value two cells away suppresses the smaller one
        m.at(5, 10) = 4;
        m.at(7, 12) = 6;
        const auto p = m.peaks(1.f);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_TRUE(samePoint(p[0], 6, 7, 12));
    }
    {
        Map m(6, 6); // first row: judged against zeros off the map; threshold is strict
        m.at(0, 0) = 3;
        m.at(5, 5) = 2;
        const auto p = m.peaks(2.f);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_TRUE(samePoint(p[0], 3, 0, 0));
    }
    {
        // The neighbourhood of (3, 3) covers rows and columns 1 to 5 and stays on the map, so -1
        // has to beat only the -5 around it.
        Map m(6, 6); // negative candidates lose against the zeros off the map
        std::fill(m.v.begin(), m.v.end(), -5.f);
        m.at(0, 0) = -1;
        m.at(3, 3) = -1;
        const auto p = m.peaks(-2.f);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_TRUE(samePoint(p[0], -1, 3, 3));
    }
    {
        Map m(8, 8); // earlier entries are sorted in with the new ones
        m.at(4, 4) = 5;
        const auto p = m.peaks(1.f, {{2.f, 0, 0}, {9.f, 1, 1}});
        ASSERT_EQ(p.size(), 3u);
        EXPECT_EQ(p[0].value, 9.f);
        EXPECT_TRUE(samePoint(p[1], 5, 4, 4));
        EXPECT_EQ(p[2].value, 2.f);
    }
    {
        Map m(8, 8); // the candidate range excludes the border and is clipped to the map
        m.at(0, 3) = 5;
        m.at(4, 4) = 3;
        std::vector<fpoint2d> p;
        // Ranges exclude their end, so 1 to 7 skips row 0 and its 5, and the equal bounds 5, 5
        // further down search nothing.
        array_findpeak2d(m.v.data(), 8, 8, 1.f, p, 1, 7, 1, 7);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_TRUE(samePoint(p[0], 3, 4, 4));
        // The search appends, so hits from the previous call have to be cleared before counting.
        p.clear();
        array_findpeak2d(m.v.data(), 8, 8, 1.f, p, -4, 100, -4, 100);
        EXPECT_EQ(p.size(), 2u);
        p.clear();
        array_findpeak2d(m.v.data(), 8, 8, 1.f, p, 5, 5, 0, 8);
        EXPECT_TRUE(p.empty());
    }
}

TEST(QALBlas, MedianOfPositiveValues)
{
    // Of {0, 0, 3, 1, 2} only 1, 2, 3 count, giving 2. An even count takes the upper middle: 1, 2,
    // 4, 5 gives 4. Where nothing is positive, the expected values match the middle of the whole
    // list: -5, -3, -2, -1 gives -2.
    const struct {
        std::vector<float> in;
        float want;
    } cases[] = {
        {{0, 0, 3, 1, 2}, 2},
        {{5, 1, 2, 4}, 4},
        {{-1, 0, 0}, 0},
        {{-3, -1, -2, -5}, -2},
        {{7}, 7},
    };
    for (const auto& c : cases) {
        // The cases are const, so the function works on a copy, which is then compared with the
        // original.
        std::vector<float> in = c.in;
        EXPECT_EQ(array_media_fp32(in.data(), static_cast<unsigned>(in.size())), c.want);
        EXPECT_EQ(in, c.in); // input unchanged
    }
    EXPECT_EQ(array_media_fp32(nullptr, 0), 0.f);

    // Against a full sort on a large map with many zeros.
    std::mt19937 gen(5);
    // About a fifth of the draws fall below 0 and are clamped to exactly 0 below, giving the
    // median many values to leave out.
    std::uniform_real_distribution<float> dist(-1.f, 4.f);
    std::vector<float> big(640 * 480);
    for (float& v : big)
        v = std::max(dist(gen), 0.f);
    std::vector<float> sorted = big;
    std::sort(sorted.begin(), sorted.end());
    // upper_bound skips past the zeros, so k is the index of the first positive value. For 0, 0,
    // 1, 2, 3 that is k = 2, and 2 + (5 - 2) / 2 = 3 picks the value 2.
    const size_t k = static_cast<size_t>(std::upper_bound(sorted.begin(), sorted.end(), 0.f) - sorted.begin());
    EXPECT_EQ(array_media_fp32(big.data(), static_cast<unsigned>(big.size())), sorted[k + (big.size() - k) / 2]);
}
