/*
 * Spreads a few sample points over a grid as a sum of Gaussian bumps, one per sample and weighted
 * by its value. predit_auto_process() finds the samples itself: median, threshold, peak search,
 * selection, then the same summation. Each output cell is overwritten, and without samples the
 * grid becomes 0. The length l must not be 0, since it is squared and divided by.
 */
#include <QALDoa5/qalgpr.h>

#include <QALDoa5/qalblas.h>

#include <cmath>

namespace {

// Sum over the samples for one cell, in the library's precision: distance
// and scaling in single, the exponential in double.
inline float cellSum(const std::vector<fpoint2d>& samples, int r, int c, float scale, float sigma)
{
    float sum = 0.f;
    for (const fpoint2d& s : samples) {
        const int dr = r - s.row;
        const int dc = c - s.col;
        const float arg = static_cast<float>(dr * dr + dc * dc) * scale;
        const float e = static_cast<float>(std::exp(static_cast<double>(arg)));
        // sigma is added to each bump, which lifts all cells by sigma times the sum of the sample
        // values.
        sum += s.value * (e + sigma);
    }
    return sum;
}

} // namespace

float QALGaussianProcessRegressionPrivate::kernel(fpoint2d a, fpoint2d b, float s, float sigma)
{
    const float d2 = point_quad(a, b);
    // s takes the place of the squared length here; it is not squared again.
    return static_cast<float>(std::exp(static_cast<double>(-0.5f * d2 / s))) + sigma;
}

void QALGaussianProcessRegression::predit(std::vector<fpoint2d> samples, mat2d_fp32* out, float l, float sigma)
{
    if (!out || !out->data)
        return;
    // With l = 2 the scale is -0.125, so a cell two steps from a sample gets exp(-0.5), about
    // 0.61, of its value.
    const float scale = -0.5f / (l * l);
    for (int r = 0; r < out->rows; ++r)
        for (int c = 0; c < out->cols; ++c)
            out->data[r][c] = cellSum(samples, r, c, scale, sigma);
}

void QALGaussianProcessRegression::predit(std::vector<fpoint2d> samples, float* out, int rows, int cols, float l,
                                          float sigma)
{
    if (!out)
        return;
    const float scale = -0.5f / (l * l);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            out[r * cols + c] = cellSum(samples, r, c, scale, sigma);
}

void QALGaussianProcessRegression::predit2(std::vector<fpoint2d> samples, float* out, int rows, int cols, float l,
                                           float sigma)
{
    predit(samples, out, rows, cols, l, sigma);
}

void QALGaussianProcessRegression::predit_auto_process(float* in, float* out, int rows, int cols, float l,
                                                       float thresholdFactor, float offsetFactor, bool unitWeights)
{
    if (!in || !out || rows < 1 || cols < 1)
        return;
    const float median = array_media_fp32(in, static_cast<unsigned int>(rows) * static_cast<unsigned int>(cols));
    const float threshold = thresholdFactor * median;

    std::vector<fpoint2d> peaks;
    // The outermost rows and columns cannot supply peaks. The peaks are copied out before anything
    // is written, so in and out may be the same buffer.
    array_findpeak2d(in, rows, cols, threshold, peaks, 1, rows - 1, 1, cols - 1);

    std::vector<fpoint2d> taken;
    for (const fpoint2d& p : peaks) {
        // Strength is judged on the original values, also with unit weights.
        if (p.value > threshold && taken.size() < 5 && 16.f * p.value > peaks.front().value) {
            fpoint2d t = p;
            if (unitWeights)
                t.value = 1.f;
            taken.push_back(t);
        }
    }
    predit2(taken, out, rows, cols, l, offsetFactor * median);
}
