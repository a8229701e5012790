/*
 * Turns frequency ranges in hertz into FFT bins and compares them with worked values. A range is a
 * low edge, a high edge and a bin step, and an edge becomes edge * frameSize / sampleRate, cut to
 * a whole number. The resulting list must ascend without repeats, and its frequencies are computed
 * back from the bins.
 */
#include <gtest/gtest.h>

#include "QALDoa5/kernel/qaldoafreqbands.h"

TEST(KernelBands, BandsBecomeAscendingUniqueBins)
{
    // At 1024 samples and 96000 Hz, 20000 Hz falls on 213.3 and gives bin 213. Steps of 0 and -5
    // act as 1.
    struct Case {
        int frameSize, sampleRate;
        std::vector<freqBandWidth> bands;
        std::vector<int> bins; // first, last, count (or the whole list when short)
        bool whole;
    } cases[] = {
        {1024, 96000, {{20000, 40000, 1}}, {213, 426, 214}, false},
        {2080, 208000, {{20000, 40000, 1}}, {200, 400, 201}, false},
        {1024, 96000, {{1000, 200000, 100}}, {10, 110, 210, 310, 410, 510}, true},
        {1024, 96000, {{20000, 30000, 1}, {25000, 40000, 1}}, {213, 426, 214}, false},
        {1024, 96000, {{20000, 20000, 1}}, {213}, true},
        {1024, 96000, {{30000, 20000, 1}}, {}, true},
        {1024, 96000, {{20000, 20100, 0}}, {213, 214}, true},
        {1024, 96000, {{20000, 20100, -5}}, {213, 214}, true},
        {1024, 96000, {}, {}, true},
    };
    for (const Case& c : cases) {
        QALDoaFreqBands bands(c.frameSize, c.sampleRate);
        // This band must be gone after the second call, even when the new list is empty.
        bands.updateBands({{1000, 2000, 1}});
        bands.updateBands(c.bands);
        const std::vector<doaFreqInfo> got = bands.data();
        for (size_t k = 1; k < got.size(); ++k)
            ASSERT_LT(got[k - 1].bin, got[k].bin);
        for (const doaFreqInfo& e : got)
            ASSERT_EQ(e.freq, int(int64_t(c.sampleRate) * e.bin / c.frameSize));
        if (c.whole) {
            std::vector<int> bins;
            for (const doaFreqInfo& e : got)
                bins.push_back(e.bin);
            EXPECT_EQ(bins, c.bins);
        } else {
            ASSERT_EQ(got.size(), size_t(c.bins[2]));
            EXPECT_EQ(got.front().bin, c.bins[0]);
            EXPECT_EQ(got.back().bin, c.bins[1]);
        }
    }
    QALDoaFreqBands bands(1024, 96000);
    bands.updateBands({{20000, 40000, 1}});
    // Bin 213 lies at 19968.75 Hz; the fraction is dropped, not rounded.
    EXPECT_EQ(bands.constData().front().freq, 19968);
    EXPECT_EQ(bands.constData().back().freq, 39937);
}
