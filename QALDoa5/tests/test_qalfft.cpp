/*
 * Exercises QALFFTTrans in its calling order: init fixes the length, setFFTWindow may replace the
 * default window, fftExecute transforms a block, and the getters copy the result out. Results are
 * compared with closed-form values and with a directly summed DFT that applies the window itself.
 * Other tests pin down calls that must be refused and run init and fftExecute on separate objects
 * from several threads at once.
 */
#include <QALDoa5/qalfft.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <thread>
#include <vector>

namespace {

struct Spectrum {
    std::vector<float> re, im, mag;
};

// Reads all n bins, including the mirrored upper half. n must equal the length given to init,
// because the getters refuse a vector of another size. One buffer serves all three getters, since
// each result is copied out before the next call overwrites it.
Spectrum read(QALFFTTrans& t, int n)
{
    Spectrum s;
    vec_fp32* v = create_vec_fp32(n);
    EXPECT_TRUE(t.getFFTResultReal(v));
    s.re.assign(v->data, v->data + n);
    EXPECT_TRUE(t.getFFTResultImag(v));
    s.im.assign(v->data, v->data + n);
    EXPECT_TRUE(t.getFFTResultValue(v));
    s.mag.assign(v->data, v->data + n);
    destroy_vec_fp32(v);
    return s;
}

} // namespace

TEST(QALFFTTrans, OnesWithRectangularWindowGiveOnlyDC)
{
    QALFFTTrans t;
    ASSERT_TRUE(t.init(8));
    EXPECT_EQ(t.getSampleLength(), 8);
    t.setFFTWindow(Rectangular, 0, 0, 0);
    std::vector<float> ones(8, 1.f);
    ASSERT_TRUE(t.fftExecute(ones.data(), 8));
    const Spectrum s = read(t, 8);
    EXPECT_FLOAT_EQ(s.re[0], 8.f);
    EXPECT_FLOAT_EQ(s.mag[0], 8.f);
    for (int k = 1; k < 8; ++k) {
        EXPECT_NEAR(s.re[k], 0.f, 1e-6);
        EXPECT_NEAR(s.mag[k], 0.f, 1e-6);
    }
    EXPECT_EQ(ones, std::vector<float>(8, 1.f)); // caller's samples untouched

    // The default window is the symmetric Hann, whose eight weights sum to 3.5.
    QALFFTTrans hann;
    ASSERT_TRUE(hann.init(8));
    ASSERT_TRUE(hann.fftExecute(ones.data(), 8));
    EXPECT_NEAR(read(hann, 8).re[0], 3.5f, 1e-6);
}

TEST(QALFFTTrans, MatchesAPlainDftOfTheWindowedBlock)
{
    const double pi = std::acos(-1.0);
    // An even and an odd length are both needed: 16 has a bin at exactly half the sample rate, k =
    // 8, and 15 has none.
    for (int n : {16, 15}) {
        QALFFTTrans t;
        ASSERT_TRUE(t.init(n));
        t.setFFTWindow(Hamming, 0, 0, 0);
        std::mt19937 gen(n);
        std::uniform_real_distribution<float> dist(-1.f, 1.f);
        std::vector<float> x(n);
        for (float& v : x)
            v = dist(gen);
        ASSERT_TRUE(t.fftExecute(x.data(), n));
        const Spectrum s = read(t, n);
        for (int k = 0; k < n; ++k) {
            std::complex<double> sum = 0;
            for (int j = 0; j < n; ++j) {
                // The symmetric Hamming form divides by n - 1, so both end samples get 0.54 - 0.46
                // = 0.08.
                const double w = 0.54 - 0.46 * std::cos(2 * pi * j / (n - 1));
                // The sum is not divided by n, so the transform under test must be unscaled too.
                sum += x[j] * w * std::polar(1.0, -2 * pi * j * k / n);
            }
            EXPECT_NEAR(s.re[k], sum.real(), 1e-5) << n << " k=" << k;
            EXPECT_NEAR(s.im[k], sum.imag(), 1e-5) << n << " k=" << k;
            EXPECT_NEAR(s.mag[k], std::abs(sum), 1e-5) << n << " k=" << k;
        }
    }
}

TEST(QALFFTTrans, RejectsMismatchesAndKeepsTheLastResult)
{
    QALFFTTrans idle;
    float sample = 1.f;
    EXPECT_FALSE(idle.fftExecute(&sample, 0)); // no plan yet
    vec_fp32* none = create_vec_fp32(0);
    EXPECT_FALSE(idle.getFFTResultReal(none));
    destroy_vec_fp32(none);
    EXPECT_FALSE(idle.init(0));

    QALFFTTrans t;
    ASSERT_TRUE(t.init(8));
    t.setFFTWindow(Rectangular, 0, 0, 0);
    std::vector<float> ones(8, 1.f), twos(8, 2.f);
    ASSERT_TRUE(t.fftExecute(ones.data(), 8));
    // The twos would put 16 in bin 0, so reading 8 afterwards shows that neither refused call
    // replaced the stored result.
    EXPECT_FALSE(t.fftExecute(twos.data(), 7));
    EXPECT_FALSE(t.fftExecute(nullptr, 8));
    EXPECT_FLOAT_EQ(read(t, 8).re[0], 8.f);

    vec_fp32* nine = create_vec_fp32(9);
    EXPECT_FALSE(t.getFFTResultReal(nine));
    EXPECT_FALSE(t.getFFTResultImag(nine));
    EXPECT_FALSE(t.getFFTResultValue(nine));
    // A refused getter writes nothing: the vector still holds zeros although bin 0 of the stored
    // spectrum is 8.
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(nine->data[k], 0.f);
    destroy_vec_fp32(nine);
    EXPECT_FALSE(t.getFFTResultReal(nullptr));

    // Results before the first transform are defined (zeros); init may be repeated.
    ASSERT_TRUE(t.init(4));
    EXPECT_EQ(read(t, 4).mag, std::vector<float>(4, 0.f));
}

TEST(QALFFTTrans, PlansFromManyThreads)
{
    std::vector<std::thread> threads;
    // Each thread writes its own int. A vector<bool> packs its elements, so the same writes would
    // race.
    std::vector<int> ok(6, 0);
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([i, &ok] {
            for (int r = 0; r < 20; ++r) {
                QALFFTTrans t;
                // Lengths overlap between threads: thread 0 reaches 66 at r = 1 and thread 2
                // starts there, so equal sizes are planned from different threads as well.
                const int n = 64 + 2 * r + i;
                std::vector<float> x(n, 1.f);
                ok[i] += t.init(n) && t.fftExecute(x.data(), n);
            }
        });
    for (auto& th : threads)
        th.join();
    for (int v : ok)
        EXPECT_EQ(v, 20);
}
