/*
 * Checks the weights QALFFTWindow produces against tabulated values, textbook formulas in double
 * precision and a separate Dolph-Chebyshev computation. The helper weights builds a window and
 * copies its samples out, and expectNear compares them one by one within a tolerance. Further
 * tests cover parameter limits, lengths 0 and 1, changing the type of an existing object, and
 * copies, which must own their storage.
 */
#include <QALDoa5/qalfftwindow.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace {

// Returns a copy because the window is destroyed on return. The tables below use p1 for Gaussian
// and p3 for Tukey and Chebyshev; the second parameter is fixed at 0.
std::vector<float> weights(FFTWindowType type, int n, float p1 = 0.f, float p3 = 0.f)
{
    QALFFTWindow w(n, type, p1, 0.f, p3);
    return std::vector<float>(w.data()->data, w.data()->data + w.winLength());
}

void expectNear(const std::vector<float>& got, const std::vector<double>& want, double tol, const std::string& what)
{
    // A size mismatch leaves this helper before the loop could index past the shorter vector, but
    // the calling test carries on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t k = 0; k < want.size(); ++k)
        EXPECT_NEAR(got[k], want[k], tol) << what << " k=" << k;
}

// Dolph-Chebyshev window from its frequency response T_N(x0 cos(pi k / n)),
// inverse-transformed by a plain DFT and scaled to a peak of 1.
std::vector<double> dolphChebyshev(int n, double attenDb)
{
    const double pi = std::acos(-1.0);
    const int order = n - 1;
    // x0 is chosen so that T_order(x0) equals the amplitude ratio. At 60 dB that is 1000, against
    // side lobes that ripple between -1 and 1.
    const double x0 = std::cosh(std::acosh(std::pow(10.0, attenDb / 20.0)) / order);
    std::vector<std::complex<double>> p(n);
    for (int k = 0; k < n; ++k) {
        const double x = x0 * std::cos(pi * k / n);
        double t;
        // acos covers only -1 to 1, so larger arguments use the cosh form. Below -1 the sign
        // follows the parity of the order: 2 * (n % 2) - 1 is 1 for odd n, whose order is even,
        // and -1 for even n.
        if (x > 1)
            t = std::cosh(order * std::acosh(x));
        else if (x < -1)
            t = (2 * (n % 2) - 1) * std::cosh(order * std::acosh(-x));
        else
            t = std::cos(order * std::acos(x));
        p[k] = t;
        // With even n the centre falls between two samples. This half-sample phase shift keeps the
        // transform real and symmetric about that point.
        if (n % 2 == 0)
            p[k] *= std::polar(1.0, pi * k / n);
    }
    std::vector<double> spec(n);
    for (int j = 0; j < n; ++j) {
        std::complex<double> s = 0;
        for (int k = 0; k < n; ++k)
            s += p[k] * std::polar(1.0, -2.0 * pi * j * k / n);
        spec[j] = s.real();
    }
    std::vector<double> w;
    // The transform peaks at index 0, so the window is unfolded around it. For n = 7, h is 4 and
    // the order is 3 2 1 0 1 2 3.
    if (n % 2) {
        const int h = (n + 1) / 2;
        for (int j = h - 1; j > 0; --j)
            w.push_back(spec[j]);
        for (int j = 0; j < h; ++j)
            w.push_back(spec[j]);
    } else {
        // For n = 8, h is 5 and the order is 4 3 2 1 1 2 3 4, with no single centre sample.
        const int h = n / 2 + 1;
        for (int j = h - 1; j > 0; --j)
            w.push_back(spec[j]);
        for (int j = 1; j < h; ++j)
            w.push_back(spec[j]);
    }
    double peak = 0;
    for (double v : w)
        peak = std::max(peak, v);
    for (double& v : w)
        v /= peak;
    return w;
}

} // namespace

TEST(QALFFTWindow, ShapesMatchTheirDefinitions)
{
    const double third = 1.0 / 3.0;
    // Even lengths show which shapes are not mirrored. At n = 4 Blackman-Harris divides by n and
    // peaks at k = 2, Gaussian also peaks at k = 2, and Parzen peaks at k = 1.
    const struct {
        FFTWindowType type;
        int n;
        // Gaussian weights are exp(-(p1 * d / ((n - 1) / 2))^2 / 2) at distance d from the peak.
        // With p1 = 2 and n = 5, one sample away gives exp(-0.5).
        float p1;
        // The tapered fraction for Tukey, or the side-lobe attenuation in dB for Chebyshev, whose
        // sign is ignored: 100 and -100 expect the same weights.
        float p3;
        std::vector<double> want;
    } cases[] = {
        {Rectangular, 3, 0, 0, {1, 1, 1}},
        {Hann, 5, 0, 0, {0, 0.5, 1, 0.5, 0}},
        {Hamming, 3, 0, 0, {0.08, 1, 0.08}},
        {BlackMan, 5, 0, 0, {0, 0.34, 1, 0.34, 0}},
        {BlackManHarris, 4, 0, 0, {0.00006, 0.21747, 1, 0.21747}},
        {Nuttal, 3, 0, 0, {0.0003628, 1, 0.0003628}},
        {FlatTop, 3, 0, 0, {-0.000421, 1, -0.000421}},
        {Bohman, 5, 0, 0, {0, 0.318310, 1, 0.318310, 0}},
        {Parzen, 4, 0, 0, {0.25, 1, 0.25, 0}},
        {Parzen, 5, 0, 0, {0.016, 0.424, 1, 0.424, 0.016}},
        {Gaussian, 4, 1.5f, 0, {0.135335, 0.606531, 1, 0.606531}},
        {Gaussian, 5, 2.f, 0, {std::exp(-2.0), std::exp(-0.5), 1, std::exp(-0.5), std::exp(-2.0)}},
        {Triangular, 4, 0, 0, {0.25, 0.75, 0.75, 0.25}},
        {Triangular, 5, 0, 0, {third, 2 * third, 1, 2 * third, third}},
        {Bartlett, 4, 0, 0, {0, 2 * third, 2 * third, 0}},
        {Bartlett, 5, 0, 0, {0, 0.5, 1, 0.5, 0}},
        {BartlettHann, 5, 0, 0, {0, 0.5, 1, 0.5, 0}},
        {Tukey, 5, 0, 0.5f, {0, 1, 1, 1, 0}},
        {Chebyshev, 7, 0, 100.f, {0.056504, 0.316609, 0.760121, 1, 0.760121, 0.316609, 0.056504}},
        {Chebyshev, 7, 0, -100.f, {0.056504, 0.316609, 0.760121, 1, 0.760121, 0.316609, 0.056504}},
        // Any other code is rectangular.
        {static_cast<FFTWindowType>(20), 3, 0, 0, {1, 1, 1}},
    };
    for (const auto& c : cases)
        expectNear(weights(c.type, c.n, c.p1, c.p3), c.want, 2e-6,
                   "type " + std::to_string(c.type) + " n " + std::to_string(c.n));
}

TEST(QALFFTWindow, LongWindowsMatchTextbookForms)
{
    const double pi = std::acos(-1.0);
    const int n = 64;
    // Kept as a double so that k / N is not an integer division. x then runs from 0 to exactly 1.
    const double N = n - 1;
    std::vector<double> hann(n), hamming(n), blackman(n), harris(n), bartlettHann(n), bohman(n), tukey(n);
    for (int k = 0; k < n; ++k) {
        const double x = k / N;
        hann[k] = 0.5 - 0.5 * std::cos(2 * pi * x);
        hamming[k] = 0.54 - 0.46 * std::cos(2 * pi * x);
        blackman[k] = 0.42 - 0.5 * std::cos(2 * pi * x) + 0.08 * std::cos(4 * pi * x);
        // Blackman-Harris is periodic, so its angle divides by n where the other shapes use n - 1.
        const double y = 2 * pi * k / n;
        harris[k] = 0.35875 - 0.48829 * std::cos(y) + 0.14128 * std::cos(2 * y) - 0.01168 * std::cos(3 * y);
        bartlettHann[k] = 0.62 - 0.48 * std::fabs(x - 0.5) + 0.38 * std::cos(2 * pi * (x - 0.5));
        // Distance from the centre, scaled to 0 in the middle and 1 at both ends, where the Bohman
        // weight falls to 0.
        const double b = std::fabs(2 * x - 1);
        bohman[k] = (1 - b) * std::cos(pi * b) + std::sin(pi * b) / pi;
        // Tukey with r = 0.25: cosine tapers over the first and last eighth.
        tukey[k] = x < 0.125 ? 0.5 * (1 + std::cos(2 * pi * (x - 0.125) / 0.25))
                 : x < 0.875 ? 1.0
                             : 0.5 * (1 + std::cos(2 * pi * (x - 0.875) / 0.25));
    }
    expectNear(weights(Hann, n), hann, 1e-6, "Hann");
    expectNear(weights(Hamming, n), hamming, 1e-6, "Hamming");
    expectNear(weights(BlackMan, n), blackman, 1e-6, "Blackman");
    expectNear(weights(BlackManHarris, n), harris, 1e-6, "Blackman-Harris");
    expectNear(weights(BartlettHann, n), bartlettHann, 1e-6, "Bartlett-Hann");
    expectNear(weights(Bohman, n), bohman, 1e-6, "Bohman");
    expectNear(weights(Tukey, n, 0, 0.25f), tukey, 1e-6, "Tukey");

    // Symmetric shapes are exactly symmetric where the definition mirrors.
    for (FFTWindowType t : {BartlettHann, Chebyshev}) {
        // The comparison is exact, so the two halves may not differ even by rounding. The 60 is
        // the Chebyshev attenuation.
        const auto w = weights(t, 33, 0, 60.f);
        for (int k = 0; k < 33; ++k)
            EXPECT_EQ(w[k], w[32 - k]) << t;
    }
}

TEST(QALFFTWindow, ChebyshevMatchesTheDolphResponse)
{
    // Odd and even lengths are mixed so that both unfolding branches of dolphChebyshev are used.
    const struct {
        int n;
        float atten;
    } cases[] = {{7, 100.f}, {8, 60.f}, {5, 50.f}, {31, 80.f}, {32, 40.f}};
    for (const auto& c : cases)
        expectNear(weights(Chebyshev, c.n, 0, c.atten), dolphChebyshev(c.n, c.atten), 2e-5,
                   "Chebyshev n " + std::to_string(c.n));
}

TEST(QALFFTWindow, TukeyLimitsAreRectangularAndHann)
{
    // A taper fraction of 0 or less leaves no taper, and 1 or more tapers the whole window. The
    // equality is exact, so the out-of-range values must behave like the limits themselves.
    EXPECT_EQ(weights(Tukey, 9, 0, 0.f), weights(Rectangular, 9));
    EXPECT_EQ(weights(Tukey, 9, 0, -1.f), weights(Rectangular, 9));
    EXPECT_EQ(weights(Tukey, 9, 0, 1.f), weights(Hann, 9));
    EXPECT_EQ(weights(Tukey, 9, 0, 3.f), weights(Hann, 9));
}

TEST(QALFFTWindow, DegenerateLengthsAndParametersStayFinite)
{
    for (int t = 0; t <= 14; ++t) {
        const auto one = weights(static_cast<FFTWindowType>(t), 1, 1.5f, 0.5f);
        ASSERT_EQ(one.size(), 1u);
        EXPECT_TRUE(std::isfinite(one[0])) << t;
        // At k = 0 its terms give 0.35875 - 0.48829 + 0.14128 - 0.01168 = 0.00006, which is finite
        // but far from 1.
        if (t != BlackManHarris) { // periodic form: its own formula holds at n = 1
            EXPECT_EQ(one[0], 1.f) << t;
        }
        EXPECT_TRUE(weights(static_cast<FFTWindowType>(t), 0).empty());
    }
    // At 0 dB x0 is 1, and the Dolph formula would put all the weight on the two end samples.
    // Plain ones are expected instead.
    EXPECT_EQ(weights(Chebyshev, 9, 0, 0.f), weights(Rectangular, 9));
    EXPECT_EQ(weights(Chebyshev, 2, 0, 50.f), weights(Rectangular, 2));
}

TEST(QALFFTWindow, TypeCodesAndCopies)
{
    QALFFTWindow w(4, Hann, 0, 0, 0);
    EXPECT_EQ(w.windowType(), Hann);
    // The weights are rebuilt at the same length. An unlisted code is reported back unchanged even
    // though it yields rectangular weights.
    w.setWindowType(static_cast<FFTWindowType>(20), 0, 0, 0);
    EXPECT_EQ(w.windowType(), 20);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(w.data()->data[k], 1.f);
    w.setWindowType(Bartlett, 0, 0, 0);
    EXPECT_EQ(w.data()->data[0], 0.f);
    EXPECT_EQ(w.winLength(), 4);

    float values[] = {0.1f, 0.2f, 0.3f};
    QALFFTWindow fromArray(values, 3);
    // Windows built from supplied samples report 15, which lies outside the codes 0 to 14 looped
    // over above.
    EXPECT_EQ(fromArray.windowType(), 15);
    EXPECT_EQ(fromArray.winLength(), 3);
    EXPECT_NE(fromArray.data()->data, values);
    EXPECT_EQ(fromArray.data()->data[2], 0.3f);

    QALFFTWindow fromVec(w.data());
    EXPECT_EQ(fromVec.windowType(), 15);
    EXPECT_NE(fromVec.data(), w.data());
    EXPECT_EQ(fromVec.data()->data[1], w.data()->data[1]);

    QALFFTWindow copy(w);
    // The target holds four weights and the source three, so assignment has to cope with a change
    // of length.
    copy = fromArray;
    EXPECT_EQ(copy.windowType(), 15);
    EXPECT_NE(copy.data(), fromArray.data());
    EXPECT_EQ(copy.data()->data[0], 0.1f);

    QALFFTWindow empty(nullptr, 3);
    EXPECT_EQ(empty.data()->data[0], 0.f);
    // The cast selects the constructor taking a vec_fp32 pointer. A null vector gives an empty
    // window.
    QALFFTWindow none(static_cast<vec_fp32*>(nullptr));
    EXPECT_EQ(none.winLength(), 0);
}

TEST(QALFFTWindow, LinSpace)
{
    float out[5];
    // Both ends are included, so the step is (2 - 1) / (5 - 1) = 0.25.
    ASSERT_TRUE(QALFFTWindow::linSpace(1.f, 2.f, 5, out));
    expectNear(std::vector<float>(out, out + 5), {1, 1.25, 1.5, 1.75, 2}, 1e-7, "linSpace");
    // A single point has no step, since n - 1 is 0, so only the start value is written.
    ASSERT_TRUE(QALFFTWindow::linSpace(3.f, 9.f, 1, out));
    EXPECT_EQ(out[0], 3.f);
}
