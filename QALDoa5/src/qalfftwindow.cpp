/*
 * Computes the weights of a window function into a vector owned by the object. The constructor and
 * setWindowType() both end in one switch that calls the generator for the chosen shape, while the
 * copying constructors take over finished values instead. The generators write n floats to a
 * caller's buffer and do not touch the object. Most of them divide by n - 1 and therefore treat a
 * single point apart. An object whose allocation failed or whose length is 0 has no weights, and
 * setWindowType() then only records the type.
 */
#include <QALDoa5/qalfftwindow.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Tag for windows filled from given values rather than from a shape.
constexpr FFTWindowType kCopiedWindow = static_cast<FFTWindowType>(15);

// Sum of cosine terms a0 - a1 cos(2 pi x) + a2 cos(4 pi x) - ..., x = k / den,
// the ratio in single precision and the cosines in double.
template <size_t Terms>
void cosineSum(int n, int den, const double (&a)[Terms], float* out)
{
    // The divisor decides the symmetry: n - 1 puts the last point at x = 1, a mirror of the first,
    // while n leaves x = 1 out and makes the window periodic. With Hann terms and n = 5, k = 2
    // gives x = 0.5 and 0.5 - 0.5 * cos(pi) = 1.
    for (int k = 0; k < n; ++k) {
        const float x = static_cast<float>(k) / static_cast<float>(den);
        double w = a[0];
        double sign = -1.0;
        for (size_t t = 1; t < Terms; ++t) {
            w += sign * a[t] * std::cos(2.0 * kPi * static_cast<double>(t) * x);
            sign = -sign;
        }
        out[k] = static_cast<float>(w);
    }
}

// Shapes that divide by n - 1: one weight of 1 for a single point.
bool singlePoint(int n, float* out)
{
    if (n == 1) {
        out[0] = 1.f;
        return true;
    }
    return false;
}

} // namespace

QALFFTWindow::QALFFTWindow(int len, FFTWindowType type, float p1, float p2, float p3)
    : m_type(type), m_data(create_vec_fp32(len))
{
    setWindowType(type, p1, p2, p3);
}

QALFFTWindow::QALFFTWindow(float* values, int len) : m_type(kCopiedWindow), m_data(create_vec_fp32(len))
{
    if (values && m_data && m_data->data)
        std::memcpy(m_data->data, values, static_cast<size_t>(len) * sizeof(float));
}

// A null vector turns into an empty window of length 0.
QALFFTWindow::QALFFTWindow(vec_fp32* v) : QALFFTWindow(v ? v->data : nullptr, v ? v->len : 0) {}

QALFFTWindow::QALFFTWindow(const QALFFTWindow& other)
    : QALFFTWindow(other.m_data ? other.m_data->data : nullptr, other.winLength())
{
    // The delegated constructor has left the copied-values tag here, so the real type must be
    // restored.
    m_type = other.m_type;
}

QALFFTWindow& QALFFTWindow::operator=(const QALFFTWindow& other)
{
    if (this != &other) {
        // The copy is complete before the swap; the old weights then leave with the temporary and
        // are freed by its destructor.
        QALFFTWindow copy(other);
        std::swap(m_type, copy.m_type);
        std::swap(m_data, copy.m_data);
    }
    return *this;
}

QALFFTWindow::~QALFFTWindow()
{
    destroy_vec_fp32(m_data);
}

// p1 is used by the Gaussian shape alone and p3 by Chebyshev and Tukey; p2 has no effect.
void QALFFTWindow::setWindowType(FFTWindowType type, float p1, float /*p2*/, float p3)
{
    m_type = type;
    if (!m_data || !m_data->data)
        return;
    const int n = m_data->len;
    float* w = m_data->data;
    // Cleared first, so that a generator that gives up leaves zeros and not the weights of the
    // former shape.
    std::fill(w, w + n, 0.f);
    switch (type) {
    case Bartlett: createBartlettWin(n, w); break;
    case BartlettHann: createBartLettHannWin(n, w); break;
    case BlackMan: createBlackManWin(n, w); break;
    case BlackManHarris: createBlackManHarrisWin(n, w); break;
    case Bohman: createBohmanWin(n, w); break;
    case Chebyshev: createChebyshevWin(n, p3, w); break;
    case FlatTop: createFlatTopWin(n, w); break;
    case Gaussian: createGaussianWin(n, p1, w); break;
    case Hamming: createHammingWin(n, w); break;
    case Hann: createHannWin(n, w); break;
    case Nuttal: createNuttalWin(n, w); break;
    case Parzen: createParzenWin(n, w); break;
    case Triangular: createTriangularWin(n, w); break;
    case Tukey: createTukeyWin(n, p3, w); break;
    default: createRectangularWin(n, w); break;
    }
}

FFTWindowType QALFFTWindow::windowType() const
{
    return m_type;
}

int QALFFTWindow::winLength() const
{
    return m_data ? m_data->len : 0;
}

vec_fp32* QALFFTWindow::data()
{
    return m_data;
}

bool QALFFTWindow::createRectangularWin(int n, float* out)
{
    for (int k = 0; k < n; ++k)
        out[k] = 1.f;
    return true;
}

bool QALFFTWindow::createBartlettWin(int n, float* out)
{
    if (singlePoint(n, out))
        return true;
    // Five points give 0, 0.5, 1, 0.5, 0.
    const float N = static_cast<float>(n - 1);
    for (int k = 0; k < n; ++k) {
        const float x = 2.f * static_cast<float>(k) / N;
        out[k] = (static_cast<float>(k) <= N / 2.f) ? x : 2.f - x;
    }
    return true;
}

bool QALFFTWindow::createBartLettHannWin(int n, float* out)
{
    if (singlePoint(n, out))
        return true;
    const float N = static_cast<float>(n - 1);
    for (int k = 0; k < n; ++k) {
        const float x = static_cast<float>(k) / N;
        // Distance from the middle: at the ends it is 0.5 in size, giving 0.62 - 0.24 - 0.38 = 0,
        // and in the middle the sum is 1.
        const double d = static_cast<double>(x) - 0.5;
        out[k] = static_cast<float>(0.62 - 0.48 * std::fabs(d) + 0.38 * std::cos(2.0 * kPi * d));
    }
    // Copying the second half over the first makes the symmetry exact, free of rounding
    // differences.
    for (int k = 0; k < n / 2; ++k)
        out[k] = out[n - 1 - k];
    return true;
}

bool QALFFTWindow::createBlackManWin(int n, float* out)
{
    if (singlePoint(n, out))
        return true;
    static constexpr double a[] = {0.42, 0.5, 0.08};
    cosineSum(n, n - 1, a, out);
    return true;
}

bool QALFFTWindow::createBlackManHarrisWin(int n, float* out)
{
    static constexpr double a[] = {0.35875, 0.48829, 0.14128, 0.01168};
    // Divides by n, unlike the other cosine sums, so that x stays defined for one point; the
    // weight is then 0.00006 and not 1. In longer windows the last point mirrors the second one.
    cosineSum(n, n, a, out);
    return true;
}

bool QALFFTWindow::createBohmanWin(int n, float* out)
{
    if (singlePoint(n, out))
        return true;
    const float N = static_cast<float>(n - 1);
    const float invPi = static_cast<float>(1.0 / kPi);
    for (int k = 0; k < n; ++k) {
        // x is the distance from the middle, from 0 there to 1 at the ends. For n = 5 the weights
        // are about 0, 0.318, 1, 0.318, 0.
        const float x = std::fabs(2.f * static_cast<float>(k) / N - 1.f);
        const double px = kPi * static_cast<double>(x);
        out[k] = static_cast<float>((1.0 - x) * std::cos(px) + std::sin(px) * invPi);
    }
    return true;
}

// atten is the side lobe attenuation in dB, its sign ignored. The first half is computed unscaled,
// divided by its last value so that the centre becomes 1, and then mirrored.
bool QALFFTWindow::createChebyshevWin(int n, float atten, float* out)
{
    if (n <= 0)
        return true;
    const float A = std::fabs(atten);
    // The negated comparison also sends a NaN attenuation to the rectangular window.
    if (n <= 2 || !(A > 0.f))
        return createRectangularWin(n, out);

    const int N = n - 1;
    // Decibels to an amplitude ratio: 60 dB gives 1000.
    const float r = std::pow(10.f, A / 20.f);
    const float x0 = std::cosh(std::acosh(r) / static_cast<float>(N));
    const float beta = 1.f - 1.f / (x0 * x0);
    // Half the length rounded up, so the middle point of an odd window is included: 3 for both n =
    // 5 and n = 6.
    const int h = (n + 1) / 2;
    out[0] = 1.f;
    for (int j = 1; j < h; ++j) {
        float acc = 1.f;
        // Nested evaluation from the innermost term outwards, which avoids separate powers and
        // factorials. For n = 5 and j = 2 there is one pass with c = 1: acc = 1 + beta / 2, so
        // out[2] = 4 * beta * (1 + beta / 2).
        for (int c = j - 1; c >= 1; --c)
            acc = 1.f + acc * beta * static_cast<float>(j - c) * static_cast<float>(N - j - c)
                            / static_cast<float>(c * (c + 1));
        out[j] = static_cast<float>(N) * beta * acc;
    }
    const float peak = out[h - 1];
    // An extreme attenuation overflows to a non-finite value, and a tiny one can round beta to 0.
    // Dividing by such a peak would ruin the whole window.
    if (!std::isfinite(peak) || peak == 0.f)
        return createRectangularWin(n, out);
    for (int j = 0; j < h; ++j)
        out[j] /= peak;
    for (int k = h; k < n; ++k)
        out[k] = out[n - 1 - k];
    return true;
}

bool QALFFTWindow::createFlatTopWin(int n, float* out)
{
    if (singlePoint(n, out))
        return true;
    static constexpr double a[] = {0.215578995, 0.41663158, 0.277263158, 0.083578947, 0.006947368};
    cosineSum(n, n - 1, a, out);
    return true;
}

bool QALFFTWindow::createGaussianWin(int n, float alpha, float* out)
{
    if (singlePoint(n, out))
        return true;
    const float N = static_cast<float>(n - 1);
    // An even length has no middle point, so the weight 1 falls on index n / 2, the upper of the
    // two middle ones.
    const int centre = (n % 2) ? (n - 1) / 2 : n / 2;
    for (int k = 0; k < n; ++k) {
        // A larger alpha narrows the curve. With alpha = 2.5 and n = 5 the first point has u =
        // -2.5 and the weight exp(-3.125), about 0.044.
        const float u = 2.f * alpha * static_cast<float>(k - centre) / N;
        out[k] = static_cast<float>(std::exp(-0.5 * static_cast<double>(u) * static_cast<double>(u)));
    }
    return true;
}

bool QALFFTWindow::createHammingWin(int n, float* out)
{
    if (singlePoint(n, out))
        return true;
    static constexpr double a[] = {0.54, 0.46};
    cosineSum(n, n - 1, a, out);
    return true;
}

bool QALFFTWindow::createHannWin(int n, float* out)
{
    if (singlePoint(n, out))
        return true;
    static constexpr double a[] = {0.5, 0.5};
    cosineSum(n, n - 1, a, out);
    return true;
}

bool QALFFTWindow::createNuttalWin(int n, float* out)
{
    if (singlePoint(n, out))
        return true;
    static constexpr double a[] = {0.3635819, 0.4891775, 0.1365995, 0.0106411};
    cosineSum(n, n - 1, a, out);
    return true;
}

bool QALFFTWindow::createParzenWin(int n, float* out)
{
    const int centre = (n - 1) / 2;
    const float quarter = static_cast<float>(n - 1) / 4.f;
    for (int k = 0; k < n; ++k) {
        const int t = std::abs(k - centre);
        const float x = 2.f * static_cast<float>(t) / static_cast<float>(n);
        const float y = 1.f - x;
        // Two cubic pieces, the inner one up to a quarter of the span from the centre. For n = 5
        // the weights are 0.016, 0.424, 1, 0.424, 0.016.
        out[k] = (static_cast<float>(t) <= quarter) ? 1.f - 6.f * x * x + 6.f * x * x * x : 2.f * y * y * y;
    }
    return true;
}

bool QALFFTWindow::createTriangularWin(int n, float* out)
{
    for (int k = 0; k < n; ++k) {
        // The ends do not reach 0: n = 5 starts with 1/3, 2/3, 1, and n = 4 gives 0.25, 0.75,
        // 0.75, 0.25.
        if (n % 2)
            out[k] = 2.f * static_cast<float>(std::min(k + 1, n - k)) / static_cast<float>(n + 1);
        else
            out[k] = static_cast<float>(2 * std::min(k, n - 1 - k) + 1) / static_cast<float>(n);
    }
    return true;
}

// r is the share of the window taken by the two cosine tapers together: 0 or less gives a
// rectangular window, 1 or more a Hann window. The return value is false only when the scratch
// buffer cannot be allocated, and out is then untouched.
bool QALFFTWindow::createTukeyWin(int n, float r, float* out)
{
    if (n <= 0)
        return true;
    if (singlePoint(n, out))
        return true;
    float* x = static_cast<float*>(std::malloc(static_cast<size_t>(n) * sizeof(float)));
    if (!x)
        return false;
    const float step = 1.f / static_cast<float>(n - 1);
    for (int k = 0; k < n; ++k)
        x[k] = static_cast<float>(k) * step;

    if (r <= 0.f) {
        createRectangularWin(n, out);
    } else if (r >= 1.f) {
        createHannWin(n, out);
    } else {
        // Each taper covers h of the unit span. With r = 0.5 and n = 5, h is 0.25 and the weights
        // are 0, 1, 1, 1, 0.
        const float h = r / 2.f;
        for (int k = 0; k < n; ++k) {
            if (x[k] < h)
                out[k] = static_cast<float>(0.5 * (1.0 + std::cos(2.0 * kPi * static_cast<double>((x[k] - h) / r))));
            else if (x[k] < 1.f - h)
                out[k] = 1.f;
            else
                out[k] = static_cast<float>(
                    0.5 * (1.0 + std::cos(2.0 * kPi * static_cast<double>((x[k] - 1.f + h) / r))));
        }
    }
    std::free(x);
    return true;
}

bool QALFFTWindow::linSpace(float a, float b, int n, float* out)
{
    // One point has no step; the division below would be by zero.
    if (n == 1) {
        out[0] = a;
        return true;
    }
    const float step = (b - a) / static_cast<float>(n - 1);
    for (int k = 0; k < n; ++k)
        out[k] = static_cast<float>(k) * step + a;
    return true;
}
