#include <gtest/gtest.h>

#include <cmath>

#include "QALDoa5/kernel/qaldoadistance.h"
#include "QALDoa5/kernel/qaldoafreqbands.h"
#include "QALDoa5/kernel/qaldoaquantizev4.h"
#include "test_kernel_support.h"

namespace {

// Focus point of distance-grid cell (gi, gj) at depth D, as the estimator
// defines its grid.
void gridPoint(const StCamCfg& c, int gi, int gj, double D, double* x, double* y)
{
    const double w = std::max(c.imgRows, c.imgCols);
    const double beta = std::atan2(c.viewMargin * 0.5 + 0.5, 0.70710677 / std::tan(c.angleDomain * kt::kPi / 180.0));
    const double Gr = c.distanceMeasureRow;
    const double Gc = c.distanceMeasureCol;
    *x = D * std::tan(-(gi - 1.5 - Gr * 0.5 + 0.5) * (2.0 / w) * beta);
    *y = D * std::tan(-(gj - 0.5 - Gc * 0.5 + 0.5) * (2.0 / w) * beta / c.thetaXYFactor);
}

} // namespace

// Point sources at several depths on the ray of the addressed cell are
// found at their depth.
TEST(KernelDistance, PointSourcesAreFoundAtTheirDepth)
{
    kt::Rig rig(128, 16, 12, "/nonexistent/");
    rig.cfg.rotateMode = 0;
    QALDoaFreqBands bands(1024, 96000);
    bands.updateBands({{20000, 40000, 4}});
    std::vector<kt::Tone> tones;
    for (const doaFreqInfo& e : bands.data())
        tones.push_back({e.bin, 1.0, 0.7 * e.bin});
    QALDoaQuantizeV4 v4;
    ASSERT_TRUE(v4.doaInit(&rig.cfg));
    std::vector<float> w = kt::rectangular(1024);
    v4.updateFFTWin(w.data(), 1024);
    QALDoaDistance distance;
    ASSERT_TRUE(distance.initDistance(&rig.cfg));
    mat2d_fp32* frame = create_mat2d_fp32(128, 1024);
    mat2d_fp32* map = create_mat2d_fp32(16, 12);
    // Map cell (9, 4) in mode 0 is grid cell (5 + 1, 5 - 2).
    const fpoint2d target{0.0f, 9, 4};
    for (double D : {0.3, 0.5, 1.0, 2.0}) {
        double x = 0.0, y = 0.0;
        gridPoint(rig.cfg, 6, 3, D, &x, &y);
        kt::pointSource(rig, x, y, D, tones, frame);
        ASSERT_TRUE(v4.executeDOA(frame, bands, map));
        float got = -1.0f;
        ASSERT_TRUE(distance.executeDoa(v4.getFFTMean(), bands, target, got));
        EXPECT_NEAR(got, D, 0.011) << "depth " << D;
    }
    // Cells on either side of the centre are in the grid; beyond it nothing
    // is written.
    float untouched = -5.0f;
    EXPECT_TRUE(distance.executeDoa(v4.getFFTMean(), bands, {0.0f, 8 + 5, 6 + 5}, untouched));
    untouched = -5.0f;
    EXPECT_FALSE(distance.executeDoa(v4.getFFTMean(), bands, {0.0f, 8 + 6, 6}, untouched));
    EXPECT_EQ(untouched, -5.0f);
    destroy_mat2d_fp32(frame);
    destroy_mat2d_fp32(map);
}

TEST(KernelDistance, SilenceGivesTheNearestCandidate)
{
    kt::Rig rig(16, 16, 12, "/nonexistent/");
    QALDoaFreqBands bands(1024, 96000);
    bands.updateBands({{20000, 21000, 1}});
    QALDoaDistance distance;
    ASSERT_TRUE(distance.initDistance(&rig.cfg));
    mat2d_fp32* spectra = create_mat2d_fp32(513, 64);
    float got = -1.0f;
    ASSERT_TRUE(distance.executeDoa(spectra, bands, {0.0f, 8, 6}, got));
    EXPECT_FLOAT_EQ(got, 0.1f);
    EXPECT_FLOAT_EQ(distance.posDistance(0, 0, 0, 3, 4, 0), 5.0f);
    float x[3] = {1, 2, 3};
    EXPECT_EQ(distance.vec_power_fp32(x, 3), 14.0f);
    destroy_mat2d_fp32(spectra);
}
