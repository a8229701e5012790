/*
 * Checks how sound samples become a PRPD result. QALPRPDDataType derives the dominant type from
 * three percentages; convertPRPDwithData cuts the samples into blocks, thins them to 96 kHz, feeds
 * them to an analyser and returns the last page it gives. FakeDoa records the blocks and calls,
 * and its shared state is reset before each use. The last test feeds a made-up discharge signal to
 * the real analyser.
 */
#include "devices/imager/data/qal_data_tools.h"
#include "devices/imager/data/qal_prpd_data_type.h"
#include "native/qal_doa_native.h"

#include "fake_doa.h"
#include "../cfg/log_capture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Card = QALAcquisitionCardSamplesType;
using Freq = QALScenarioScenePowerFrequencyType;
using Type = QALScenarioScenePowerPRPDType;

TEST(PRPDResult, DominantTypeAndItsShare)
{
    // What is missing to 100 competes as a fourth share. With 51 for suspension the rest is 49, so
    // suspension wins; with three times 10 the rest is 70, and the result is none with a maximum
    // of 0.
    struct Case {
        double corona, along, suspension;
        Type type;
        double max;
    } cases[] = {
        {40, 40, 10, Type::alongSurface, 40}, // tie: along-surface first
        {10, 10, 10, Type::none, 0},          // the rest (70) dominates
        {60, 0, 0, Type::corona, 60},
        {0, 0, 51, Type::suspension, 51},
        {0, 0, 0, Type::none, 0},
    };
    for (const Case& c : cases) {
        const QALPRPDDataType d({}, 0, 0, 0, 0, c.corona, c.along, c.suspension);
        EXPECT_EQ(d.type(), c.type) << c.corona << " " << c.along << " " << c.suspension;
        EXPECT_EQ(d.maxPercent(), c.max);
    }
    QALPRPDDataType d({}, 0, 0, 0, 0, 10, 80, 5);
    // Replaces the earlier shares instead of adding to them: the 80 for along-surface drops to 0,
    // so corona dominates with 75.
    d.updateType(Type::corona, 75);
    EXPECT_EQ(d.type(), Type::corona);
    EXPECT_EQ(d.maxPercent(), 75);
    EXPECT_EQ(d.percentAlongSurface, 0);
    // A share that is not a number leaves nothing dominating.
    EXPECT_EQ(QALPRPDDataType({}, 0, 0, 0, 0, 90, std::nan(""), 0).maxPercent(), 0.0);
    EXPECT_EQ(QALPRPDDataType({}, 0, 0, 0, 0, 90, std::nan(""), 0).type(), Type::none);
    EXPECT_EQ(QALPRPDDataType({1, 2}, 0.5, 0, 0, 0, 1, 2, 3).toString(),
              "dataLen=2  f1=0.5  f2=0  rms=0  peak=0  percentCorona=1  percentAlongSurface=2  percentSuspension=3");
}

TEST(PRPDAnalysis, BlocksAreTakenDownTo96kHzByNearestLowerSample)
{
    struct Case {
        Card card;
        int feed;
        // Sample i of a block comes from index i * rate / 96000, cut down. At 208 kHz the step is
        // about 2.17, so i = 5 gives 10.83 and takes 10, while i = 6 lands on 13.
        std::vector<float> firstIndexes;
    } cases[] = {{Card::k96000, 1024, {0, 1, 2, 3}},
                 {Card::k192000, 1024, {0, 2, 4, 6}},
                 {Card::k208000, 960, {0, 2, 4, 6, 8, 10, 13}}};
    int analyser = 0;
    for (const Case& c : cases) {
        FakeDoa::reset();
        FakeDoa& fake = FakeDoa::current();
        auto doa = FakeDoa::binding();
        const int block = qalAcquisitionCardSamplesInfo(c.card).frameLength;
        QVector<float> samples(2 * block + 5);
        // Each sample holds its own index, so a value that reaches the analyser tells where it was
        // taken from.
        for (int i = 0; i < samples.size(); ++i)
            samples[i] = float(i);
        convertPRPDwithData(*doa, c.card, Freq::f60, &analyser, samples);
        ASSERT_EQ(fake.fed.size(), 2u); // the partial third block is not used
        ASSERT_EQ(int(fake.fed[1].size()), c.feed);
        // The second block is checked because it must start at the block length; a start position
        // that did not advance would go unnoticed in the first.
        for (size_t i = 0; i < c.firstIndexes.size(); ++i)
            EXPECT_EQ(fake.fed[1][i], float(block) + c.firstIndexes[i]) << i;
        EXPECT_LT(fake.fed[1].back(), float(2 * block));
        EXPECT_EQ(fake.calls.mid(0, 2), QStringList({"PRPDReset", "PRPDSetPddMode(1)"}));
        EXPECT_EQ(fake.calls.last(), "destroyVecFp32");
    }
}

TEST(PRPDAnalysis, TheLastPageWinsAndNoPageGivesAnEmptyResult)
{
    LogCapture log;
    FakeDoa::reset();
    FakeDoa& fake = FakeDoa::current();
    fake.prpdPagesFrom = 2;
    auto doa = FakeDoa::binding();
    int analyser = 0;
    const QALPRPDDataType r = convertPRPDwithData(*doa, Card::k96000, Freq::f50, &analyser, QVector<float>(5 * 1024));
    ASSERT_EQ(r.data.size(), 2400);
    EXPECT_EQ(r.data.first(), 5.0); // written after the fifth block
    EXPECT_EQ(r.f1, 1.0);
    EXPECT_EQ(r.peak, 4.0);
    EXPECT_EQ(r.percentSuspension, 10.0);

    // The reset drops the page setting, so the same five blocks now give no page.
    FakeDoa::reset();
    EXPECT_EQ(convertPRPDwithData(*doa, Card::k96000, Freq::f50, &analyser, QVector<float>(5 * 1024)),
              QALPRPDDataType());
    EXPECT_TRUE(log.contains("result=null"));
    EXPECT_EQ(convertPRPDwithData(*doa, Card::k96000, Freq::f50, &analyser, {}), QALPRPDDataType());
    EXPECT_TRUE(log.contains("输入 wav 数据为空"));
    EXPECT_EQ(convertPRPDwithData(*doa, Card::k96000, Freq::f50, nullptr, {1.0f}), QALPRPDDataType());
    EXPECT_TRUE(log.contains("输入 prpdHandle 数据为空"));
}

// Mains-locked bursts on noise, as a discharge would sound.
QVector<float> dischargeWindow(int rate, int n, int mains)
{
    QVector<float> s(n);
    unsigned seed = 12345;
    for (int i = 0; i < n; ++i) {
        // A fixed seed and wrapping unsigned arithmetic give the same noise on each run.
        seed = seed * 1103515245u + 12345u;
        const double noise = ((seed >> 16) & 0x7fff) / 32768.0 - 0.5;
        const double phase = std::fmod(double(i) * mains / rate, 1.0);
        // A 40 kHz tone sounds from 20 to 23 percent of each mains cycle. At 96 kHz and 50 Hz a
        // cycle has 1920 samples, so a burst lasts about 57 of them.
        const double burst = phase > 0.2 && phase < 0.23 ? 0.6 * std::sin(2 * M_PI * 40000.0 * i / rate) : 0.0;
        s[i] = float(0.02 * noise + burst);
    }
    return s;
}

TEST(PRPDAnalysis, RealAnalyserGivesAPageOfOneSecond)
{
    auto doa = QALDoaNativeLibrary::open();
    ASSERT_TRUE(doa->isLoaded());
    EXPECT_EQ(doa->PRPDPageNumber(nullptr), 10);
    void* analyser =
        doa->CreatePRPDHandle(QCoreApplication::applicationDirPath() + "/data/assets/lib/native/asserts");
    ASSERT_NE(analyser, nullptr);

    QALPRPDDataType r = convertPRPDwithData(*doa, Card::k96000, Freq::f50, analyser, dischargeWindow(96000, 96000, 50));
    EXPECT_EQ(r.data.size(), 2400);
    EXPECT_GT(r.peak, 0.0);
    EXPECT_NEAR(r.percentCorona + r.percentAlongSurface + r.percentSuspension, 100.0, 1.0);

    r = convertPRPDwithData(*doa, Card::k208000, Freq::f60, analyser, dischargeWindow(208000, 208000, 60));
    // The page size follows the mains frequency: 2000 values at 60 Hz against 2400 at 50 Hz.
    EXPECT_EQ(r.data.size(), 2000);

    // Too short for a page: 50000 samples at 96 kHz.
    EXPECT_EQ(convertPRPDwithData(*doa, Card::k96000, Freq::f50, analyser, dischargeWindow(96000, 50000, 50)),
              QALPRPDDataType());
    doa->ReleasePRPDHandle(analyser);
}

} // namespace
