/*
 * Checks the biquad coefficients from QALIIRDesigner and the sample processing of QALFilter.
 * Designs are judged by evaluating their transfer function at chosen frequencies. Filters are
 * compared with a double-precision difference equation, with hand-computed impulse responses and
 * with their own copies. A filter carries its state from one call to the next until reset or
 * setCoef clears it, so the order of calls on one object matters.
 */
#include <QALDoa5/iir/qalfilter.h>
#include <QALDoa5/qaldoalogging.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace {

const double kPi = std::acos(-1.0);

// |H(e^jw)| of a normalised biquad at frequency f.
double gainAt(const IIRCoef_t& c, double f, double fs)
{
    const std::complex<double> z1 = std::polar(1.0, -2 * kPi * f / fs);
    const std::complex<double> z2 = z1 * z1;
    // Widened to double because the std::complex<double> operators do not accept float operands.
    // a0 is left out, so the coefficients must already be divided by it.
    const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
    return std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
}

// Takes an amplitude ratio, hence 20 and not 10: a gain of 0.5 is about -6.02 dB. The ratio must
// be above zero.
double dB(double g)
{
    return 20 * std::log10(g);
}

// Direct form I difference equation in double precision.
std::vector<double> reference(const IIRCoef_t& c, const std::vector<float>& x)
{
    std::vector<double> y(x.size());
    // Starts from silence, as a newly built filter does.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        y[i] = c.b0 * x[i] + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        // The older sample has to move first, or x2 would receive the new value.
        x2 = x1;
        x1 = x[i];
        y2 = y1;
        y1 = y[i];
    }
    return y;
}

// The seed makes the samples repeatable from run to run.
std::vector<float> noise(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.f, 1.f);
    std::vector<float> v(n);
    for (float& s : v)
        s = dist(gen);
    return v;
}

std::vector<std::string> g_texts;
std::vector<std::string> g_functions;
void collect(const char*, int, const char* function, const char* text)
{
    g_functions.push_back(function);
    g_texts.push_back(text);
}

} // namespace

TEST(QALIIRDesigner, QuarterRateLowAndHighPass)
{
    // A quarter of the sample rate puts the corner at w = pi / 2, where the cosine is 0 and a1
    // vanishes. With alpha = 1 / (2 * 0.707) = 0.7072, b1 is 1 / 1.7072 = 0.58575, b0 is half of
    // that, and a2 is 0.2928 / 1.7072 = 0.1715.
    const IIRCoef_t lp = QALIIRDesigner::createLowPass(24000, 0.707f, 0, 96000);
    EXPECT_NEAR(lp.b0, 0.29287, 1e-5);
    EXPECT_NEAR(lp.b1, 0.58575, 1e-5);
    EXPECT_NEAR(lp.b2, 0.29287, 1e-5);
    EXPECT_EQ(lp.a0, 1.f);
    EXPECT_NEAR(lp.a1, 0.0, 1e-6);
    EXPECT_NEAR(lp.a2, 0.17150, 1e-5);

    const IIRCoef_t hp = QALIIRDesigner::createHighPass(24000, 0.707f, 0, 96000);
    EXPECT_NEAR(hp.b0, 0.29287, 1e-5);
    EXPECT_NEAR(hp.b1, -0.58575, 1e-5);
    EXPECT_NEAR(hp.b2, 0.29287, 1e-5);
    EXPECT_EQ(hp.a1, lp.a1);
    EXPECT_EQ(hp.a2, lp.a2);
}

TEST(QALIIRDesigner, ResponsesHitTheirDesignPoints)
{
    const double fs = 48000, f0 = 1000;
    const float q = 0.707f;
    // The gain of 12 must have no effect here, since the response at 0 Hz is expected to be 1. At
    // the corner the amplitude equals q itself, about -3 dB for 0.707.
    const IIRCoef_t lp = QALIIRDesigner::createLowPass(f0, q, 12, fs);
    EXPECT_NEAR(gainAt(lp, 0, fs), 1.0, 1e-5);
    EXPECT_NEAR(gainAt(lp, f0, fs), q, 1e-4);
    EXPECT_LT(gainAt(lp, 10 * f0, fs), 0.02);

    const IIRCoef_t hp = QALIIRDesigner::createHighPass(f0, q, 12, fs);
    EXPECT_NEAR(gainAt(hp, fs / 2, fs), 1.0, 1e-5);
    EXPECT_NEAR(gainAt(hp, f0, fs), q, 1e-4);
    EXPECT_LT(gainAt(hp, f0 / 10, fs), 0.02);

    // One boost and one cut, so both signs of the gain are covered.
    for (float gain : {6.f, -9.f}) {
        const IIRCoef_t ls = QALIIRDesigner::createLowShift(f0, q, gain, fs);
        EXPECT_NEAR(dB(gainAt(ls, 0, fs)), gain, 1e-3);
        EXPECT_NEAR(dB(gainAt(ls, fs / 2, fs)), 0, 0.05);
        EXPECT_NEAR(dB(gainAt(ls, f0, fs)), gain / 2, 1e-3); // half the gain at the corner

        const IIRCoef_t hs = QALIIRDesigner::createHighShift(f0, q, gain, fs);
        EXPECT_NEAR(dB(gainAt(hs, fs / 2, fs)), gain, 1e-3);
        EXPECT_NEAR(dB(gainAt(hs, 0, fs)), 0, 1e-3);
        EXPECT_NEAR(dB(gainAt(hs, f0, fs)), gain / 2, 1e-3);

        // createNotch behaves as a peaking filter: it applies the gain at f0 and leaves 0 Hz and
        // half the sample rate unchanged.
        const IIRCoef_t pk = QALIIRDesigner::createNotch(f0, 2.f, gain, fs);
        EXPECT_NEAR(dB(gainAt(pk, f0, fs)), gain, 1e-3);
        EXPECT_NEAR(dB(gainAt(pk, 0, fs)), 0, 1e-3);
        EXPECT_NEAR(dB(gainAt(pk, fs / 2, fs)), 0, 1e-3);
    }
}

TEST(QALIIRDesigner, ZeroGainShelvesAndPeakPassEverything)
{
    for (auto design : {&QALIIRDesigner::createNotch, &QALIIRDesigner::createLowShift, &QALIIRDesigner::createHighShift}) {
        const IIRCoef_t c = design(3000, 0.9f, 0, 44100);
        // When the numerator equals the denominator term by term, the response is 1 at every
        // frequency.
        EXPECT_NEAR(c.b0, 1.f, 1e-6);
        EXPECT_NEAR(c.b1, c.a1, 1e-6);
        EXPECT_NEAR(c.b2, c.a2, 1e-6);
        EXPECT_EQ(c.a0, 1.f);
    }
}

TEST(QALFilter, FollowsTheDifferenceEquationAcrossBlocks)
{
    const IIRCoef_t c = QALIIRDesigner::createHighPass(500, 0.707f, 0, 16000);
    const std::vector<float> x = noise(256, 1);
    const std::vector<double> want = reference(c, x);

    QALFilter whole(c);
    std::vector<float> y(x.size());
    // filter takes a non-const input pointer. x is a const object, so the call must not write
    // through it.
    whole.filter(const_cast<float*>(x.data()), y.data(), static_cast<int>(x.size()));
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(y[i], want[i], 1e-5) << i;

    // The same stream in two blocks, filtered in place.
    QALFilter split(c);
    std::vector<float> z = x;
    // Cutting at 100 tests that the state carries over: 100 + 156 covers all 256 samples. The
    // result must equal the single call exactly, and the zero-length call must change nothing.
    split.filter(z.data(), z.data(), 100);
    split.filter(z.data() + 100, z.data() + 100, 156);
    split.filter(z.data(), z.data(), 0);
    EXPECT_EQ(z, y);
}

TEST(QALFilter, ResetAndSetCoefClearTheState)
{
    const IIRCoef_t c = QALIIRDesigner::createLowPass(1000, 0.707f, 0, 48000);
    QALFilter f(c);
    std::vector<float> buf = noise(32, 2);
    // Fills the state with noise, so a reset that did nothing would show in the impulse response.
    f.filter(buf.data(), buf.data(), 32);

    float impulse[3] = {1, 0, 0};
    float out[3];
    f.reset();
    f.filter(impulse, out, 3);
    EXPECT_EQ(out[0], c.b0);
    EXPECT_FLOAT_EQ(out[1], c.b1 - c.a1 * c.b0);

    g_texts.clear();
    g_functions.clear();
    InstallDoaMessageHandler(&collect);
    f.filter(buf.data(), buf.data(), 32);
    // The fields run b0, b1, b2, a0, a1, a2, while the logged text lists the a values first. An
    // impulse gives 2, then 0, then -0.5 * 2 = -1.
    const IIRCoef_t unit{2.f, 0.f, 0.f, 1.f, 0.f, 0.5f};
    f.setCoef(unit);
    f.filter(impulse, out, 3);
    InstallDoaMessageHandler(nullptr);
    EXPECT_EQ(out[0], 2.f);
    EXPECT_EQ(out[1], 0.f);
    EXPECT_EQ(out[2], -1.f);
    // Filtering also ran while the callback was installed, so a count of 1 means that only setCoef
    // logged.
    ASSERT_EQ(g_texts.size(), 1u);
    EXPECT_EQ(g_texts[0], "filter coef 1 0 0.5 2 0 0 \r\n");
    EXPECT_EQ(g_functions[0], "void QALFilter::setCoef(IIRCoef)");
}

TEST(QALFilter, SixteenBitSamplesScaleTruncateAndSaturate)
{
    const IIRCoef_t unit{1.f, 0.f, 0.f, 1.f, 0.f, 0.f};
    QALFilter pass(unit);
    // Samples are divided by 32767, so full scale maps to exactly 1.
    short in[3] = {32767, -32767, 0};
    float asFloat[3];
    pass.filter(in, asFloat, 3);
    EXPECT_EQ(asFloat[0], 1.0f);
    EXPECT_EQ(asFloat[1], -1.0f);

    // -32768 becomes slightly less than -1 and still has to come back unchanged, so the lower clip
    // limit is -32768 and not -32767.
    short same[4] = {32767, 1000, -1, -32768};
    pass.filter(same, same, 4);
    EXPECT_EQ(same[0], 32767);
    EXPECT_EQ(same[1], 1000);
    EXPECT_EQ(same[2], -1);
    EXPECT_EQ(same[3], -32768);

    // Conversion to short cuts toward zero: 1.9 gives 1, -1.9 gives -1, and 0.5 * 32767 = 16383.5
    // gives 16383.
    float fractions[4] = {1.9f / 32767.f, -1.9f / 32767.f, 0.f, 0.5f};
    short truncated[4];
    pass.filter(fractions, truncated, 4);
    EXPECT_EQ(truncated[0], 1);
    EXPECT_EQ(truncated[1], -1);
    EXPECT_EQ(truncated[3], 16383);

    // Twice the gain: over-range samples clip instead of wrapping.
    QALFilter loud(IIRCoef_t{2.f, 0.f, 0.f, 1.f, 0.f, 0.f});
    // 30000 doubled is 60000, which would wrap to -5536 in a short without the clip.
    short big[4] = {30000, -30000, 20000, -20000};
    loud.filter(big, big, 4);
    EXPECT_EQ(big[0], 32767);
    EXPECT_EQ(big[1], -32768);
    EXPECT_EQ(big[2], 32767);
    EXPECT_EQ(big[3], -32768);
    float huge[2] = {5.f, -5.f};
    short clipped[2];
    loud.filter(huge, clipped, 2);
    EXPECT_EQ(clipped[0], 32767);
    EXPECT_EQ(clipped[1], -32768);
}

TEST(QALFilter, CopiesAreIndependentStreams)
{
    const IIRCoef_t c = QALIIRDesigner::createLowPass(2000, 0.707f, 0, 48000);
    QALFilter a(c);
    std::vector<float> x = noise(64, 3);
    std::vector<float> ya(64), yb(64), yc(64);
    // Runs half the stream first, so the copies made next have to take over a non-zero state.
    a.filter(x.data(), ya.data(), 32);
    QALFilter b(a);
    // Starts as a pass-through, so the assignment has to replace the coefficients as well as the
    // state.
    QALFilter other(IIRCoef_t{1, 0, 0, 1, 0, 0});
    other = a;
    // a advances before its copies do. If they shared its state, they would continue from sample
    // 64 and differ.
    a.filter(x.data() + 32, ya.data() + 32, 32);
    b.filter(x.data() + 32, yb.data() + 32, 32);
    other.filter(x.data() + 32, yc.data() + 32, 32);
    // Starts at 32 because the first halves of yb and yc were not filtered.
    for (int i = 32; i < 64; ++i) {
        EXPECT_EQ(ya[i], yb[i]);
        EXPECT_EQ(ya[i], yc[i]);
    }
}
