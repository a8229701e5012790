/*
 * Signal statistics, shape measures and complex arithmetic on plain float arrays, plus a median
 * over a map. Complex data is interleaved as real, imaginary, and n then counts pairs. Several
 * measures take a mean, variance, RMS or peak computed beforehand, so the caller must pass values
 * that belong to the same samples. Apart from the median, the averages do not test for n = 0.
 */
#include "QALDoaHandle/qalblas.h"

#include <QALDoa5/qalblas.h>
#include <QALDoa5/qalmat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

float QALBlas::Mean(const float* v, int n)
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += v[i];
    return sum / static_cast<float>(n);
}

// Divides by n, not n - 1, so this is the variance of the samples themselves.
float QALBlas::Var(const float* v, int n, float mean)
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        const double d = v[i] - mean;
        sum += static_cast<float>(d * d);
    }
    return sum / static_cast<float>(n);
}

float QALBlas::Rms(const float* v, int n, bool aboutMean)
{
    if (!aboutMean) {
        float sum = 0.0f;
        for (int i = 0; i < n; ++i)
            sum += v[i] * v[i];
        return std::sqrt(sum / static_cast<float>(n));
    }
    const float m = Mean(v, n);
    float s = 0.0f;
    // Each neighbouring pair contributes the mean of its two squares, so the end samples weigh
    // half. For 1, 2, 3 the deviations are -1, 0, 1, the halved sum is 1, and the result is sqrt(1
    // / 2) = 0.707. At least two samples are needed.
    for (int k = 0; k + 1 < n; ++k) {
        const float a = v[k] - m;
        const float b = v[k + 1] - m;
        s += a * a + b * b;
    }
    s *= 0.5f;
    return std::sqrt(s / static_cast<float>(n - 1));
}

float QALBlas::Sum(const float* v, int n)
{
    float sum = 0.0f;
    for (int i = 1; i < n; ++i)
        sum += v[i];
    return sum;
}

float QALBlas::SumQuad(const float* v, int n)
{
    float sum = 0.0f;
    for (int i = 1; i < n; ++i)
        sum += v[i] * v[i];
    return sum;
}

namespace {

// The numeric library's vector search, over a borrowed array.
vec_fp32 borrowed(const float* v, int n)
{
    vec_fp32 rec;
    // The record claims at least one element even for n = 0, so v must point to a readable float.
    rec.len = std::max(n, 1);
    rec.data = const_cast<float*>(v);
    return rec;
}

} // namespace

float QALBlas::findMax(const float* v, int n)
{
    vec_fp32 rec = borrowed(v, n);
    float m = 0.0f;
    vec_fp32_find_max(&rec, m);
    return m;
}

float QALBlas::findMin(const float* v, int n)
{
    vec_fp32 rec = borrowed(v, n);
    float m = 0.0f;
    vec_fp32_find_min(&rec, m);
    return m;
}

float QALBlas::findMax(const float* v, int n, int& index)
{
    vec_fp32 rec = borrowed(v, n);
    float m = 0.0f;
    index = 0;
    vec_fp32_find_max(&rec, m, index);
    return m;
}

float QALBlas::findMin(const float* v, int n, int& index)
{
    vec_fp32 rec = borrowed(v, n);
    float m = 0.0f;
    index = 0;
    vec_fp32_find_min(&rec, m, index);
    return m;
}

namespace {

float powerSum(const float* v, int n, float mean, int power)
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += static_cast<float>(std::pow(static_cast<double>(v[i] - mean), power));
    return sum;
}

} // namespace

// Third central moment over the cubed standard deviation; a variance of 0 leads to a division by
// zero.
float QALBlas::Skew(const float* v, int n, float mean, float var)
{
    const float sd = static_cast<float>(std::sqrt(static_cast<double>(var)));
    const float p = static_cast<float>(std::pow(static_cast<double>(sd), 3));
    return powerSum(v, n, mean, 3) / (static_cast<float>(n) * p);
}

float QALBlas::Kurt(const float* v, int n, float mean, float var)
{
    const float sd = static_cast<float>(std::sqrt(static_cast<double>(var)));
    const float p = static_cast<float>(std::pow(static_cast<double>(sd), 4));
    // Subtracting 3 makes a normal distribution come out as 0. Samples alternating between 1 and
    // -1 give 1 - 3 = -2.
    return powerSum(v, n, mean, 4) / (static_cast<float>(n) * p) - 3.0f;
}

float QALBlas::CrestFactor(const float* v, int n, float peak)
{
    return peak / Rms(v, n, false);
}

// Peak over the squared mean of the square roots: for 1 and 9 with peak 9, the mean root is 2 and
// the result 9 / 4 = 2.25.
float QALBlas::LatitudeFactor(const float* v, int n, float peak)
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += std::sqrt(std::fabs(v[i]));
    const double m = sum / static_cast<float>(n);
    return peak / static_cast<float>(m * m);
}

float QALBlas::ShapeFactor(const float* v, int n, float rms)
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += std::fabs(v[i]);
    return rms / (sum / static_cast<float>(n));
}

void QALBlas::CplxMul(const float* a, const float* b, float* out, int n)
{
    for (int k = 0; k < n; ++k) {
        // Both inputs are read before anything is written, so out may be the same array as a or b.
        const float ar = a[2 * k], ai = a[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
        out[2 * k] = ar * br - ai * bi;
        out[2 * k + 1] = ar * bi + ai * br;
    }
}

// Multiplies a by the conjugate of b, so the result's phase is that of a minus that of b: (1 + 2i)
// and (3 + 4i) give 11 + 2i.
void QALBlas::CplxConJMul(const float* a, const float* b, float* out, int n)
{
    for (int k = 0; k < n; ++k) {
        const float ar = a[2 * k], ai = a[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
        out[2 * k] = ar * br + ai * bi;
        out[2 * k + 1] = ai * br - ar * bi;
    }
}

// Scales each element to length 1 in place, 3 + 4i to 0.6 + 0.8i. An element of 0 becomes
// not-a-number.
void QALBlas::CplxNomal(float* a, int n)
{
    for (int k = 0; k < n; ++k) {
        const float mag = std::sqrt(a[2 * k] * a[2 * k] + a[2 * k + 1] * a[2 * k + 1]);
        a[2 * k] /= mag;
        a[2 * k + 1] /= mag;
    }
}

void QALBlas::CplxAngle(const float* a, float* out, int n)
{
    for (int k = 0; k < n; ++k)
        out[k] = std::atan2(a[2 * k + 1], a[2 * k]);
}

// Works on a copy because the selection reorders its data. For an even count the upper middle
// value is returned, 3 for the cells 1, 2, 3, 4, with no averaging.
float QALBlas::median2D(float** rows, int rowCount, int colCount)
{
    if (rowCount < 1 || colCount < 1)
        return std::numeric_limits<float>::quiet_NaN();
    // Heap scratch, reused per thread: a map size taken from a file must not
    // decide the size of a stack array.
    thread_local std::vector<float> scratch;
    // Widened before multiplying, so that large maps do not overflow int.
    const size_t count = static_cast<size_t>(rowCount) * static_cast<size_t>(colCount);
    scratch.resize(count);
    for (int r = 0; r < rowCount; ++r)
        std::copy(rows[r], rows[r] + colCount, scratch.begin() + static_cast<size_t>(r) * colCount);
    // Not-a-number cells sort last, so the ordering stays strict and weak.
    const auto less = [](float a, float b) { return a < b || (!std::isnan(a) && std::isnan(b)); };
    auto mid = scratch.begin() + static_cast<std::ptrdiff_t>(count / 2);
    std::nth_element(scratch.begin(), mid, scratch.end(), less);
    return *mid;
}
