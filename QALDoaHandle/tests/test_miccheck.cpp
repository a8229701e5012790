/*
 * Tests the microphone checks and the calibration arithmetic on synthetic input. Array supplies
 * 208 channels of repeatable noise, and the tests overwrite some of them with a copy, silence, a
 * sine or a delayed signal. fillAudio then stores the samples, and the check methods work on what
 * is stored, so filling has to come first. The calibration test uses no audio and compares a
 * matrix inverse and a point fit with results known beforehand.
 */
#include "QALDoaHandle/qalmultmiccheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kN = 48000;

struct Array
{
    explicit Array(int n) : data(208, std::vector<float>(static_cast<size_t>(n)))
    {
        std::mt19937 rnd(5);
        std::uniform_real_distribution<float> u(-0.1f, 0.1f);
        for (auto& ch : data) {
            for (float& v : ch)
                v = u(rnd);
            // The pointers stay good only while no channel is resized, and a copied Array would
            // still point into the original's data.
            ptrs.push_back(ch.data());
        }
    }
    std::vector<std::vector<float>> data;
    std::vector<float*> ptrs;
};

TEST(MicCheck, FillsOneSecondAndKeepsIt)
{
    auto check = std::make_unique<QALMultMicCheck>();
    Array a(50000);
    EXPECT_FALSE(check->fillAudio(a.ptrs.data(), 40000));
    // Too little audio: every check keeps its start values.
    for (const MicCheckResult& r : {check->checkSame(), check->checkRMS(), check->checkXcorr()}) {
        EXPECT_FALSE(r.pass[0]);
        EXPECT_EQ(r.value[100], 0.0f);
    }
    EXPECT_FALSE(check->fillAudio(a.ptrs.data(), 10000));
    // 50000 samples are stored already, so only 46000 of these 50000 fit below the limit of 96000;
    // the count stops there and the call gives true.
    EXPECT_TRUE(check->fillAudio(a.ptrs.data(), 50000));
    EXPECT_EQ(check->filled(), 96000);
    EXPECT_TRUE(check->fillAudio(a.ptrs.data(), 10));

    // Filling up exactly stores every sample and is not yet "past one second".
    auto exact = std::make_unique<QALMultMicCheck>();
    EXPECT_FALSE(exact->fillAudio(a.ptrs.data(), 46000));
    EXPECT_FALSE(exact->fillAudio(a.ptrs.data(), 50000));
    EXPECT_EQ(exact->filled(), 96000);
    EXPECT_TRUE(exact->fillAudio(a.ptrs.data(), 1));

    std::vector<std::vector<short>> s(208, std::vector<short>(10, 32767));
    std::vector<short*> sp;
    for (auto& ch : s)
        sp.push_back(ch.data());
    auto shorts = std::make_unique<QALMultMicCheck>();
    EXPECT_FALSE(shorts->fillAudio(sp.data(), 10));
    EXPECT_EQ(shorts->filled(), 10);
}

TEST(MicCheck, NeighboursAndLevels)
{
    Array a(kN);
    a.data[1] = a.data[0];                                      // the same samples
    std::fill(a.data[3].begin(), a.data[3].end(), 0.0f);        // silent
    // 1000 Hz at 96000 samples a second is 96 samples a cycle, so 48000 samples hold 500 whole
    // cycles and the RMS is 1 / sqrt(2). That is -3.01 dB, which with an offset of 120 gives the
    // level near 117 expected below.
    for (int i = 0; i < kN; ++i)
        a.data[10][static_cast<size_t>(i)] = std::sin(2.0f * static_cast<float>(M_PI) * 1000.0f * i / 96000.0f);
    auto check = std::make_unique<QALMultMicCheck>();
    check->fillAudio(a.ptrs.data(), kN);

    const MicCheckResult same = check->checkSame();
    EXPECT_FALSE(same.pass[0]);
    EXPECT_FALSE(same.pass[1]);
    // Silence in channel 3 also fails channel 2, while channel 4 on its other side passes.
    EXPECT_FALSE(same.pass[2]);
    EXPECT_FALSE(same.pass[3]);
    EXPECT_TRUE(same.pass[4]);
    EXPECT_TRUE(same.pass[207]);
    EXPECT_GE(same.elapsedMs, 0.0f);

    const MicCheckResult rms = check->checkRMS();
    EXPECT_FALSE(rms.pass[3]);
    EXPECT_TRUE(std::isinf(rms.value[3]));
    EXPECT_NEAR(rms.value[10], 117.0f, 0.05f);
    EXPECT_TRUE(rms.pass[10]);
}

TEST(MicCheck, CrossCorrelationFindsADelayedChannel)
{
    Array a(kN);
    auto delayed = [&](int from, int to, int lag) {
        for (int i = 0; i < kN; ++i)
            a.data[static_cast<size_t>(to)][static_cast<size_t>(i)] = i >= lag ? a.data[static_cast<size_t>(from)][static_cast<size_t>(i - lag)] : 0.0f;
    };
    delayed(0, 4, 10);
    delayed(1, 5, 150);
    std::fill(a.data[2].begin(), a.data[2].end(), 0.0f); // pair (2, 7): silent
    delayed(8, 12, 0);
    auto check = std::make_unique<QALMultMicCheck>();
    check->fillAudio(a.ptrs.data(), kN);
    const MicCheckResult r = check->checkXcorr();
    // Both channels of a pair carry the same signed lag: channel 4 trails channel 0 by 10 samples,
    // which gives -10 for each.
    EXPECT_EQ(r.value[0], -10.0f);
    EXPECT_EQ(r.value[4], -10.0f);
    EXPECT_TRUE(r.pass[0]);
    EXPECT_TRUE(r.pass[4]);
    EXPECT_EQ(r.value[1], -150.0f);
    EXPECT_FALSE(r.pass[1]);
    EXPECT_FALSE(r.pass[5]);
    EXPECT_FALSE(r.pass[2]);
    EXPECT_FALSE(r.pass[7]);
    EXPECT_EQ(r.value[8], 0.0f);
    EXPECT_TRUE(r.pass[12]);

    int x = 0, y = 0;
    QALMultMicCheck::xcorrPair(103, x, y);
    EXPECT_EQ(x, 203);
    EXPECT_EQ(y, 206);
}

TEST(Calibration, InverseAndAffineFit)
{
    double in[3][3] = {{1, 2, 0}, {0, 1, 0}, {0, 0, 1}};
    double out[3][3];
    QALCalibration::MatInv3x3(in, out);
    const double want[3][3] = {{1, -2, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(out[i][j], want[i][j], 1e-12);

    unsigned src[16][2], same[16][2], shifted[16][2];
    // The points must not lie on one line, or the fit has no single answer; j = 0, 1 and 4 give
    // (10, 20), (17, 23) and (10, 32).
    for (unsigned j = 0; j < 16; ++j) {
        src[j][0] = 10 + 7 * (j % 4);
        src[j][1] = 20 + 3 * j;
        same[j][0] = src[j][0];
        same[j][1] = src[j][1];
        shifted[j][0] = src[j][0] + 5;
        shifted[j][1] = src[j][1] + 7;
    }
    double fit[3][2];
    QALCalibration::GenConvMat(src, same, fit);
    // Row 0 holds the constant offsets, row 1 the factors of the second source coordinate and row
    // 2 those of the first, so the identity has its ones at [1][1] and [2][0].
    const double identity[3][2] = {{0, 0}, {0, 1}, {1, 0}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 2; ++k)
            EXPECT_NEAR(fit[i][k], identity[i][k], 1e-9);
    QALCalibration::GenConvMat(src, shifted, fit);
    EXPECT_NEAR(fit[0][0], 5, 1e-9);
    EXPECT_NEAR(fit[0][1], 7, 1e-9);
}

} // namespace
