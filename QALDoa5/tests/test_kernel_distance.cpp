#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>

#include "QALDoa5/kernel/qaldoadistance.h"
#include "QALDoa5/kernel/qaldoafreqbands.h"
#include "QALDoa5/kernel/qaldoaquantizev4.h"
#include "test_kernel_support.h"

namespace {

// The point at depth D in the direction s (towards the source).
struct Point {
    double x, y, z;
};
Point atDepth(kt::Dir s, double D)
{
    const double z = std::sqrt(1.0 - s.sx * s.sx - s.sy * s.sy);
    return {D * s.sx / z, D * s.sy / z, D};
}

} // namespace

// Point sources at several depths on the ray of the map cell addressed,
// as either program shows that cell, are found at their depth.
TEST(KernelDistance, PointSourcesOnTheCellsRayAreFoundAtTheirDepth)
{
    for (int program : {DOA_PROGRAM_V3, DOA_PROGRAM_V4}) {
        SCOPED_TRACE("program " + std::to_string(program));
        kt::Rig rig(128, 16, 12, "/nonexistent/");
        rig.cfg.rotateMode = 1;
        rig.cfg.doaVersion = program == DOA_PROGRAM_V3 ? 3 : 4;
        QALDoaFreqBands bands(1024, 96000);
        bands.updateBands({{20000, 40000, 4}});
        std::vector<kt::Tone> tones = kt::bandTones(bands, 1.0, 0.7);
        // Any beamformer's spectra serve: both hand over the plain transforms.
        QALDoaQuantizeV4 v4;
        ASSERT_TRUE(v4.doaInit(&rig.cfg));
        std::vector<float> w = kt::rectangular(1024);
        v4.updateFFTWin(w.data(), 1024);
        QALDoaDistance distance;
        ASSERT_TRUE(distance.initDistance(&rig.cfg));
        mat2d_fp32* frame = create_mat2d_fp32(128, 1024);
        mat2d_fp32* map = create_mat2d_fp32(16, 12);
        // Four rows and three columns off the middle of the map.
        const fpoint2d target{0.0f, 12, 3};
        for (double D : {0.3, 0.5, 1.0, 2.0}) {
            const Point p = atDepth(kt::shownDirection(program, 16, 12, target.row, target.col), D);
            kt::pointSource(rig, p.x, p.y, p.z, tones, frame);
            ASSERT_TRUE(v4.executeDOA(frame, bands, map));
            float got = -1.0f;
            ASSERT_TRUE(distance.executeDoa(v4.getFFTMean(), bands, target, got));
            EXPECT_NEAR(got, D, 0.011) << "depth " << D;
        }
        // Cells on either side of the centre are in the grid; beyond it
        // nothing is written.
        float untouched = -5.0f;
        EXPECT_TRUE(distance.executeDoa(v4.getFFTMean(), bands, {0.0f, 8 - 5, 6 - 5}, untouched));
        untouched = -5.0f;
        EXPECT_FALSE(distance.executeDoa(v4.getFFTMean(), bands, {0.0f, 8 + 6, 6}, untouched));
        EXPECT_FALSE(distance.executeDoa(v4.getFFTMean(), bands, {0.0f, 8, 6 - 6}, untouched));
        EXPECT_EQ(untouched, -5.0f);
        destroy_mat2d_fp32(frame);
        destroy_mat2d_fp32(map);
    }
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

namespace {

struct Source {
    double x, y; // tangents of the direction: the source lies at (x D, y D, D)
};
// Straight ahead, and off axis towards two opposite corners (three to four
// cells off the middle on both axes, between cells).
const Source kSources[] = {{0.0, 0.0}, {0.27, -0.22}, {-0.30, 0.21}};

// A source seldom lies on the ray of the cell that shows it: up to half a
// cell off, and off axis that moves the best focus by a few hundredths of
// the depth (about 0.04 D at the 16 x 12 map's cells). The candidates are
// 0.01 m apart.
double tolerance(double D)
{
    return 0.01 + 0.06 * D;
}

// The depth read through the kernel at the cell where the map shows a point
// source at depth D.
struct Reading {
    kt::Peak shown;
    float depth;
};
Reading readAtPeak(kt::KernelRig& r, Source s, double D)
{
    kt::pointSource(r.rig, s.x * D, s.y * D, D, r.bandTones(), r.audio, true);
    Reading out{{}, -1.0f};
    if (!r.kernel.readHeatMap(r.audio, r.map, nullptr, 0))
        return out;
    out.shown = kt::peakOf(r.map);
    r.kernel.readHeatMap(r.audio, r.map, {0.0f, out.shown.row, out.shown.col}, out.depth, nullptr, 0);
    return out;
}

} // namespace

class KernelDistanceAtTheShownCell : public ::testing::TestWithParam<int> {};

// Whatever the turn of the map, V3 and V4 show a point source at the same
// cell (within one: their directions differ by half a cell and in scale),
// and the distance read there is its depth.
TEST_P(KernelDistanceAtTheShownCell, IsTheSourcesDepth)
{
    const int mode = GetParam();
    constexpr int kCases = int(std::size(kSources)) * 2;
    kt::Peak shown[2][kCases];
    for (int program = 0; program < 2; ++program) {
        kt::KernelRig r(16, 12, 11);
        ASSERT_TRUE(r.start("[AcousticCameraParam]\nimage_correction_flag = 0\nrotate_mode = " + std::to_string(mode)
                            + "\n[DOA]\nDOAVersionSelect = " + (program == 0 ? "3" : "4") + "\n"));
        r.kernel.freqBandsManager()->updateBands({{20000, 40000, 4}});
        int k = 0;
        for (const Source& s : kSources) {
            for (double D : {0.5, 1.0}) {
                SCOPED_TRACE("program " + std::to_string(program) + ", source " + std::to_string(s.x) + ","
                             + std::to_string(s.y) + " at " + std::to_string(D));
                const Reading got = readAtPeak(r, s, D);
                if (s.x != 0.0) {
                    EXPECT_GE(std::abs(got.shown.row - 8), 3);
                    EXPECT_GE(std::abs(got.shown.col - 6), 2);
                }
                EXPECT_NEAR(got.depth, D, tolerance(D));
                shown[program][k++] = got.shown;
            }
        }
    }
    for (int k = 0; k < kCases; ++k) {
        EXPECT_LE(std::abs(shown[0][k].row - shown[1][k].row), 1) << "case " << k;
        EXPECT_LE(std::abs(shown[0][k].col - shown[1][k].col), 1) << "case " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(KernelDistance, KernelDistanceAtTheShownCell, ::testing::Values(0, 1, 2, 3));

// The distance grid follows a switch of program, and a map moved by the
// correction table is read where it shows the source.
TEST(KernelDistance, FollowsTheProgramAndTheCorrection)
{
    kt::KernelRig r(16, 12, 11);
    ASSERT_TRUE(r.start("[AcousticCameraParam]\nimage_correction_flag = 1\n[DOA]\nDOAVersionSelect = 3\n"));
    r.kernel.updateCordinateMat(CordinateMat{0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f});
    r.kernel.freqBandsManager()->updateBands({{20000, 40000, 4}});
    const Source s = kSources[2];
    for (DOAProgarm program : {DOA_PROGRAM_V4, DOA_PROGRAM_V3, DOA_PROGRAM_V5_PROCESS4}) {
        SCOPED_TRACE("program " + std::to_string(program));
        r.kernel.setDoaProgram(program);
        ASSERT_EQ(r.kernel.getDoaProgram(), program);
        EXPECT_NEAR(readAtPeak(r, s, 0.5).depth, 0.5, tolerance(0.5));
        EXPECT_NEAR(readAtPeak(r, s, 1.0).depth, 1.0, tolerance(1.0));
    }
    // Two rows of offset (20 fine pixels) show the source two rows higher.
    const Reading before = readAtPeak(r, s, 1.0);
    r.kernel.updateCordinateMat(CordinateMat{20.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f});
    const Reading moved = readAtPeak(r, s, 1.0);
    EXPECT_EQ(moved.shown.row, before.shown.row - 2);
    EXPECT_NEAR(moved.depth, 1.0, tolerance(1.0));
}
