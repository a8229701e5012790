#include <gtest/gtest.h>

#include <filesystem>

#include "QALDoa5/kernel/qaldoaextra.h"
#include "QALDoa5/kernel/qaldoafreqbands.h"
#include "test_kernel_support.h"

namespace {

struct ExtraRig {
    kt::TempFolder tmp;
    kt::Rig rig{128, 16, 12, ""};
    QALDoaFreqBands bands{1024, 96000};
    mat2d_fp32* frame = create_mat2d_fp32(128, 1024);
    mat2d_fp32* map = create_mat2d_fp32(8, 6);

    ExtraRig()
    {
        rig.cacheFolder = tmp.folder();
        rig.bind();
    }
    ~ExtraRig()
    {
        destroy_mat2d_fp32(frame);
        destroy_mat2d_fp32(map);
    }
    std::vector<kt::Tone> fixedBinTones()
    {
        std::vector<kt::Tone> t;
        for (int b = 160; b < 426; b += 5)
            t.push_back({b, 1.0, 0.3 * b});
        return t;
    }
};

} // namespace

// Half the grid, a 72 degree half-angle and its own bins: a wave from the
// direction of a cell of that grid peaks at the mirrored cell in mode 0;
// the kernel's bands (empty here) do not matter.
TEST(KernelExtra, CoarseMapFindsTheSourceWithItsOwnBins)
{
    ExtraRig r;
    QALDoaExtra extra;
    ASSERT_TRUE(extra.doaInit(&r.rig.cfg));
    std::vector<float> w = kt::rectangular(1024);
    extra.updateFFTWin(w.data(), 1024);
    r.bands.updateBands({});
    kt::planeWave(r.rig, kt::cellDirection(1, 4, 8, 6, 0.22975288, 1.3), r.fixedBinTones(), r.frame);
    ASSERT_TRUE(extra.executeDOA(r.frame, r.bands, r.map));
    const kt::Peak p = kt::peakOf(r.map);
    EXPECT_EQ(p.row, 6);
    EXPECT_EQ(p.col, 1);
    // The channels' own power stays in: 54 unit tones give sqrt(54 / 2) at
    // the source in the limit of a perfect beam; never less than without.
    EXPECT_GT(p.value, std::sqrt(54.0f) / 2.0f);

    mat2d_fp32* wrong = create_mat2d_fp32(16, 12);
    EXPECT_FALSE(extra.executeDOA(r.frame, r.bands, wrong));
    destroy_mat2d_fp32(wrong);
    EXPECT_EQ(extra.getFFTMean(), nullptr);
    int lo = 7, hi = 8;
    float level = 9.0f;
    extra.findTargetFreqRange({0.0f, 1, 1}, r.bands, lo, hi, level);
    EXPECT_EQ(lo, 7);
    EXPECT_EQ(hi, 8);
    EXPECT_EQ(level, 9.0f);
    EXPECT_EQ(extra.getPaWithTarget({0.0f, 1, 1}, r.bands), 0.0f);

    // Its cache carries the bin count in the name; a second object loads it.
    EXPECT_TRUE(std::filesystem::exists(r.tmp.file("ExtraQuantizeParam_v3_16_12_128_43_1.3_513_96000.data")));
    QALDoaExtra second;
    ASSERT_TRUE(second.doaInit(&r.rig.cfg));
    second.updateFFTWin(w.data(), 1024);
    mat2d_fp32* again = create_mat2d_fp32(8, 6);
    ASSERT_TRUE(second.executeDOA(r.frame, r.bands, again));
    EXPECT_NEAR(again->data[p.row][p.col], p.value, 1e-5f * p.value);
    destroy_mat2d_fp32(again);
}
