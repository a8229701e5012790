/*
 * Checks the sample rate conversion, which picks existing samples without interpolating, through
 * the static function, the class and the C functions. Output i is input floor(i * inRate /
 * outRate), and outputs past the end of the input stay unwritten. Gain and the optional low-pass
 * and DC filters belong to the object, and filter state carries over from one call to the next
 * until it is reset. Ramps check the picking, tones the filters.
 */
#include "QALDoaHandle/qal_c_resample.h"
#include "QALDoaHandle/qalaudioresample.h"

#include <QALDoa5/iir/qalfilter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace {

// The values start at 1, so an output of 5 names the fifth input sample and cannot be mistaken for
// the fill value of -1.
std::vector<float> ramp(int n)
{
    std::vector<float> v(static_cast<size_t>(n));
    std::iota(v.begin(), v.end(), 1.0f);
    return v;
}

TEST(Resample, PicksTheNearestEarlierSample)
{
    struct Case { int inRate, outRate, inLen, outLen; std::vector<float> want; };
    // In the first case output 3 takes input 6, the last one, and output 4 would need input 8 of
    // 7, so it keeps -1. In the second, output 6 would need input 3 of 3.
    const std::vector<Case> cases = {
        {96000, 48000, 7, 5, {1, 3, 5, 7, -1}},    // every second sample; the input runs out
        {48000, 96000, 3, 7, {1, 1, 2, 2, 3, 3, -1}}, // every sample twice
        {48000, 48000, 4, 3, {1, 2, 3}},
        {0, 48000, 4, 3, {-1, -1, -1}},            // no rate, no output
        {48000, -1, 4, 3, {-1, -1, -1}},
    };
    for (const auto& c : cases) {
        auto in = ramp(c.inLen);
        std::vector<float> fast(static_cast<size_t>(c.outLen), -1.0f);
        QALAudioReSample::FastAudioReSample(in.data(), c.inRate, c.inLen, fast.data(), c.outRate, c.outLen);
        EXPECT_EQ(fast, c.want) << c.inRate << " -> " << c.outRate;

        // A gain of 0 dB and both filters off leave pure picking, which must match the static
        // function.
        QALAudioReSample r(c.inRate, c.outRate, 0.0f, false, false);
        std::vector<float> out(static_cast<size_t>(c.outLen), -1.0f);
        r.doReSample(in.data(), c.inLen, out.data(), c.outLen);
        EXPECT_EQ(out, c.want) << c.inRate << " -> " << c.outRate;
    }
}

TEST(Resample, GainInDecibels)
{
    std::vector<float> in(4, 1.0f);
    // The factor is 10^(dB / 20), so 20 dB multiplies by 10 and -6 dB roughly halves.
    for (auto [db, factor] : {std::pair{20.0f, 10.0f}, std::pair{-6.0f, 0.501187f}, std::pair{0.0f, 1.0f}}) {
        QALAudioReSample r(48000, 48000, 0.0f, false, false);
        r.setGain(db);
        EXPECT_EQ(r.getGain(), db);
        std::vector<float> out(4);
        r.doReSample(in.data(), 4, out.data(), 4);
        EXPECT_NEAR(out[3], factor, 1e-5f) << db;
    }
}

TEST(Resample, CFamilySwitches)
{
    void* h = createReSampleHandle(96000, 48000, 3.0f, 2, 1);
    ASSERT_NE(h, nullptr);
    // On creation only 1 switches a filter on, so the 2 passed for the low-pass reads back as 0.
    // The setter below does take 2 as on.
    EXPECT_EQ(AudioReSampleGetRmAliasingEnable(h), 0);
    EXPECT_EQ(AudioReSampleGetRmDCEnable(h), 1);
    AudioReSampleSetRmAliasingEnable(h, 2);
    EXPECT_EQ(AudioReSampleGetRmAliasingEnable(h), 1);
    AudioReSampleSetRmDCEnable(h, 0);
    EXPECT_EQ(AudioReSampleGetRmDCEnable(h), 0);
    EXPECT_EQ(AudioReSampleGetGain(h), 3.0f);
    // The gain of 3 dB would scale the ramp, and the filters would change it; all three are off
    // before the exact comparison.
    AudioReSampleSetGain(h, 0.0f);

    auto in = ramp(8);
    std::vector<float> out(4, -1.0f);
    // Length and pointer only: the vectors keep the memory and must outlive these views.
    vec_fp32 vin{8, in.data()};
    vec_fp32 vout{4, out.data()};
    AudioReSampleSetRmAliasingEnable(h, 0);
    AudioReSampleDoReSample(h, &vin, &vout);
    EXPECT_EQ(out, (std::vector<float>{1, 3, 5, 7}));
    // Cleared so that the earlier, identical result cannot pass for the output of the next call.
    std::fill(out.begin(), out.end(), 0.0f);
    AudioFastReSample(&vin, 96000, &vout, 48000);
    EXPECT_EQ(out, (std::vector<float>{1, 3, 5, 7}));
    AudioReSampleResetFilter(h);
    destoryReSampleHandle(h);
    destoryReSampleHandle(nullptr);
}

std::vector<float> tone(double hz, double rate, int n, double amplitude = 0.5)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * i / rate));
    return v;
}

// Amplitude of the component at hz, by correlation.
double amplitudeAt(const std::vector<float>& v, double hz, double rate, size_t skip)
{
    double re = 0, im = 0;
    for (size_t i = skip; i < v.size(); ++i) {
        // Correlating with cosine and sine together makes the result independent of the phase, so
        // a delay in the filters does not matter. Scaled by 2/N, a sine of 0.5 over whole periods
        // gives 0.5.
        re += v[i] * std::cos(2 * M_PI * hz * static_cast<double>(i) / rate);
        im += v[i] * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(v.size() - skip);
}

TEST(Resample, KeepsAToneAndStaysStableWithBothFilters)
{
    // 96 kHz to 48 kHz with the anti-aliasing low-pass and the DC filter on:
    // a 1 kHz tone keeps its frequency and level, a 40 kHz tone (above the
    // new Nyquist frequency) is damped, and nothing grows without bound.
    QALAudioReSample r(96000, 48000, 0.0f, true, true);
    const auto in = tone(1000, 96000, 96000);
    std::vector<float> out(48000);
    r.doReSample(const_cast<float*>(in.data()), 96000, out.data(), 48000);
    // The first 4800 samples, a tenth of a second, are left out while the filters settle. The
    // remaining 43200 hold exactly 900 periods of the tone.
    EXPECT_NEAR(amplitudeAt(out, 1000, 48000, 4800), 0.5, 0.02);

    // Without the reset, the end of the 1 kHz tone would still ring in the filters during the next
    // run.
    r.resetFilter();
    const auto high = tone(40000, 96000, 96000);
    r.doReSample(const_cast<float*>(high.data()), 96000, out.data(), 48000);
    float peak = 0;
    for (size_t i = 4800; i < out.size(); ++i)
        peak = std::max(peak, std::fabs(out[i]));
    // Taking every second sample without the low-pass would fold 40 kHz to 8 kHz at the full level
    // of 0.5.
    EXPECT_LT(peak, 0.1f);
}

TEST(Resample, FilterStateCarriesOverBlocksAndLongInputs)
{
    const auto in = tone(3000, 96000, 500000);
    // One block longer than the work buffer equals a plain high-pass run.
    QALAudioReSample whole(96000, 96000, 0.0f, false, true);
    std::vector<float> out(in.size());
    whole.doReSample(const_cast<float*>(in.data()), static_cast<int>(in.size()), out.data(), static_cast<int>(out.size()));
    // The parameters must equal those of the built-in DC filter, since the outputs are compared
    // exactly. With equal rates and 0 dB nothing else changes the samples.
    QALFilter hp(QALIIRDesigner::createHighPass(10.0f, 0.707f, 1.0f, 96000.0f));
    std::vector<float> want(in);
    hp.filter(want.data(), want.data(), static_cast<int>(want.size()));
    EXPECT_EQ(out, want);

    // Two blocks give what one joined block gives; a reset in between does not.
    QALAudioReSample split(96000, 96000, 0.0f, false, true);
    std::vector<float> a(1000), b(1000);
    split.doReSample(const_cast<float*>(in.data()), 1000, a.data(), 1000);
    split.doReSample(const_cast<float*>(in.data()) + 1000, 1000, b.data(), 1000);
    // The second block must continue the long run at sample 1000 without a new settling phase.
    EXPECT_TRUE(std::equal(b.begin(), b.end(), want.begin() + 1000));
    split.resetFilter();
    split.doReSample(const_cast<float*>(in.data()) + 1000, 1000, b.data(), 1000);
    // Same input as before, but with cleared state the filter starts afresh and the output
    // differs.
    EXPECT_FALSE(std::equal(b.begin(), b.end(), want.begin() + 1000));
}

} // namespace
