#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "QALDoa5/kernel/qaldoafreqbands.h"
#include "QALDoa5/kernel/qaldoaquantizev3.h"
#include "QALDoa5/qalfftwindow.h"
#include "test_kernel_support.h"

namespace {

struct V3Fixture {
    kt::TempFolder tmp;
    kt::Rig rig;
    QALDoaFreqBands bands;
    std::unique_ptr<QALDoaQuantizeV3> v3;
    mat2d_fp32* frame;
    mat2d_fp32* map;

    explicit V3Fixture(int mics = 128, int R = 16, int C = 12, bool pairs = false)
        : rig(mics, R, C, ""), bands(1024, 96000)
    {
        rig.cacheFolder = tmp.folder();
        rig.cfg.freqAverage = pairs;
        rig.bind();
        frame = create_mat2d_fp32(mics, 1024);
        map = create_mat2d_fp32(R, C);
    }
    ~V3Fixture()
    {
        destroy_mat2d_fp32(frame);
        destroy_mat2d_fp32(map);
    }
    void start(bool rectangularWindow = true)
    {
        v3 = std::make_unique<QALDoaQuantizeV3>();
        ASSERT_TRUE(v3->doaInit(&rig.cfg));
        if (rectangularWindow) {
            std::vector<float> w = kt::rectangular(1024);
            v3->updateFFTWin(w.data(), 1024);
        }
    }
    void band(int lo, int hi, int step = 1) { bands.updateBands({{lo, hi, step}}); }
    std::vector<kt::Tone> tones(unsigned seed)
    {
        std::vector<kt::Tone> t;
        for (int b : bins())
            t.push_back(kt::tonesOver(b, b, 1, seed + unsigned(b))[0]);
        return t;
    }
    std::vector<int> bins()
    {
        std::vector<int> b;
        for (const doaFreqInfo& e : bands.data())
            b.push_back(e.bin);
        return b;
    }
    double h() const { return kt::halfAngleTerm(rig.cfg.angleDomain); }
};

} // namespace

// A wave from the direction of cell (i, j) peaks at the point mirror of the
// cell in rotate mode 0 and at the cell itself in mode 1 (the half turn).
TEST(KernelV3, PlaneWavePeaksAtItsCellInEachRotateMode)
{
    V3Fixture f;
    f.start();
    f.band(20000, 40000, 3);
    struct Case {
        int i, j, mode, wantRow, wantCol;
    } cases[] = {
        {3, 9, 0, 12, 2},
        {3, 9, 1, 3, 9},
        {12, 2, 2, 3, 2},
        {12, 2, 3, 12, 9},
    };
    for (const Case& c : cases) {
        f.rig.cfg.rotateMode = c.mode;
        kt::planeWave(f.rig, kt::cellDirection(c.i, c.j, 16, 12, f.h(), 1.3), f.tones(7), f.frame);
        ASSERT_TRUE(f.v3->executeDOA(f.frame, f.bands, f.map));
        const kt::Peak p = kt::peakOf(f.map);
        EXPECT_EQ(p.row, c.wantRow) << "mode " << c.mode;
        EXPECT_EQ(p.col, c.wantCol) << "mode " << c.mode;
        // The level at a map cell is the value the map shows there.
        fpoint2d at{0.0f, p.row, p.col};
        EXPECT_NEAR(f.v3->getPaWithTarget(at, f.bands), p.value, 1e-4f * p.value) << "mode " << c.mode;
    }
}

// The quantised map follows the float delay-and-sum over the whole field,
// including a tone whose phase near pi once overflowed the 8-bit spectra,
// and its peak is sqrt(bins)/2 for unit tones.
TEST(KernelV3, MapMatchesFloatReferenceAndPeakLevel)
{
    V3Fixture f;
    f.start();
    f.band(20000, 30000, 4);
    std::vector<kt::Tone> tones = f.tones(11);
    tones[3].phase = kt::kPi - 0.01;
    kt::planeWave(f.rig, kt::cellDirection(5, 4, 16, 12, f.h(), 1.3), tones, f.frame);
    ASSERT_TRUE(f.v3->executeDOA(f.frame, f.bands, f.map));
    const std::vector<float> ref = kt::referenceMap(f.rig, f.frame, f.bins(), f.h());
    const float peak = *std::max_element(ref.begin(), ref.end());
    EXPECT_NEAR(peak, std::sqrt(float(tones.size())) / 2.0f, 0.01f * peak);
    float worst = 0.0f;
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 12; ++j)
            worst = std::max(worst, std::fabs(f.map->data[i][j] - ref[size_t(i * 12 + j)]));
    EXPECT_LT(worst, 0.03f * peak);
}

// A common phase (a time shift of the whole frame) changes no cell. Near
// broadside with every tone near pi the spectra are strongly negative real
// values, which an 8-bit scale taken from the largest signed value would
// overflow.
TEST(KernelV3, MapIsInvariantUnderGlobalPhase)
{
    V3Fixture f;
    f.start();
    f.band(25000, 35000, 5);
    std::vector<float> first;
    for (int i : {-1, 10}) {
        const kt::Dir s = i < 0 ? kt::Dir{0.0, 0.0} : kt::cellDirection(i, 3, 16, 12, f.h(), 1.3);
        first.clear();
        for (double shift : {0.0, 2.0, kt::kPi - 0.05, -2.9}) {
            std::vector<kt::Tone> tones = f.tones(3);
            for (kt::Tone& t : tones)
                t.phase = shift + (i < 0 ? 0.0 : t.phase);
            kt::planeWave(f.rig, s, tones, f.frame);
            ASSERT_TRUE(f.v3->executeDOA(f.frame, f.bands, f.map));
            std::vector<float> now;
            for (int r = 0; r < 16; ++r)
                now.insert(now.end(), f.map->data[r], f.map->data[r] + 12);
            if (first.empty()) {
                first = now;
                continue;
            }
            const float peak = *std::max_element(first.begin(), first.end());
            for (size_t k = 0; k < now.size(); ++k)
                ASSERT_NEAR(now[k], first[k], 0.03f * peak) << "shift " << shift << " cell " << k;
        }
    }
}

// Equal sources read equal levels wherever they sit in the field.
TEST(KernelV3, LevelIsFlatAcrossTheField)
{
    V3Fixture f;
    f.start();
    f.band(20000, 40000, 6);
    float lo = 1e9f, hi = 0.0f;
    for (auto [i, j] : {std::pair{0, 0}, {15, 11}, {7, 6}, {2, 10}, {13, 1}}) {
        kt::planeWave(f.rig, kt::cellDirection(i, j, 16, 12, f.h(), 1.3), f.tones(5), f.frame);
        ASSERT_TRUE(f.v3->executeDOA(f.frame, f.bands, f.map));
        const float v = f.map->data[15 - i][11 - j];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_LT(20.0f * std::log10(hi / lo), 0.3f);
}

// At low bins a steering phase one bin short moves the beam visibly: the
// map must follow the reference at a single low bin too.
TEST(KernelV3, SteeringUsesTheBinsOwnPhaseIndex)
{
    V3Fixture f(16, 16, 12);
    f.rig.cfg.angleDomain = 80;
    f.start();
    f.band(6000, 6000);
    const std::vector<int> bins = f.bins();
    ASSERT_EQ(bins.size(), 1u);
    kt::planeWave(f.rig, kt::cellDirection(1, 1, 16, 12, f.h(), 1.3), {{bins[0], 1.0, 0.4}}, f.frame);
    ASSERT_TRUE(f.v3->executeDOA(f.frame, f.bands, f.map));
    const std::vector<float> ref = kt::referenceMap(f.rig, f.frame, bins, f.h());
    const float peak = *std::max_element(ref.begin(), ref.end());
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 12; ++j)
            ASSERT_NEAR(f.map->data[i][j], ref[size_t(i * 12 + j)], 0.02f * peak) << i << "," << j;
}

// Calibration factors weight each bin's power: factors of 2 raise the map
// by sqrt(2).
TEST(KernelV3, CalibrationWeightsTheBinPowers)
{
    V3Fixture f;
    f.start();
    f.band(20000, 30000, 7);
    kt::planeWave(f.rig, kt::cellDirection(8, 2, 16, 12, f.h(), 1.3), f.tones(8), f.frame);
    ASSERT_TRUE(f.v3->executeDOA(f.frame, f.bands, f.map));
    const kt::Peak before = kt::peakOf(f.map);
    std::fill(f.rig.calib.begin(), f.rig.calib.end(), 2.0f);
    ASSERT_TRUE(f.v3->executeDOA(f.frame, f.bands, f.map));
    EXPECT_NEAR(f.map->data[before.row][before.col], before.value * std::sqrt(2.0f), 1e-4f * before.value);
}

TEST(KernelV3, WindowDecidesWhetherAnythingIsSeen)
{
    V3Fixture f;
    f.start(false);
    f.band(20000, 30000, 10);
    kt::planeWave(f.rig, kt::cellDirection(4, 4, 16, 12, f.h(), 1.3), f.tones(1), f.frame);
    ASSERT_TRUE(f.v3->executeDOA(f.frame, f.bands, f.map));
    EXPECT_EQ(kt::peakOf(f.map).value, 0.0f) << "no window yet";
    std::vector<float> shortWin(1000, 1.0f);
    f.v3->updateFFTWin(shortWin.data(), 1000);
    ASSERT_TRUE(f.v3->executeDOA(f.frame, f.bands, f.map));
    EXPECT_EQ(kt::peakOf(f.map).value, 0.0f) << "a window of another length is ignored";
    std::vector<float> win = kt::rectangular(1024);
    f.v3->updateFFTWin(win.data(), 1024);
    ASSERT_TRUE(f.v3->executeDOA(f.frame, f.bands, f.map));
    EXPECT_GT(kt::peakOf(f.map).value, 0.5f);
}

TEST(KernelV3, RejectsMisshapenCallsAndUnknownRotateModes)
{
    V3Fixture f;
    f.start();
    f.band(20000, 30000, 10);
    mat2d_fp32* wrong = create_mat2d_fp32(12, 16);
    EXPECT_FALSE(f.v3->executeDOA(f.frame, f.bands, wrong));
    destroy_mat2d_fp32(wrong);
    f.map->data[0][0] = 42.0f;
    f.rig.cfg.rotateMode = 4;
    EXPECT_FALSE(f.v3->executeDOA(f.frame, f.bands, f.map));
    EXPECT_EQ(f.map->data[0][0], 42.0f);
    EXPECT_EQ(f.v3->getPaWithTarget({0.0f, 40, 40}, f.bands), 0.0f);
}

// Bin pairs share one steering row; a wave still peaks at its cell.
TEST(KernelV3, BinPairsStillFindTheSource)
{
    V3Fixture f(128, 16, 12, true);
    f.rig.cfg.rotateMode = 1;
    f.start();
    f.band(20000, 40000, 1);
    kt::planeWave(f.rig, kt::cellDirection(11, 8, 16, 12, f.h(), 1.3), f.tones(9), f.frame);
    ASSERT_TRUE(f.v3->executeDOA(f.frame, f.bands, f.map));
    const kt::Peak p = kt::peakOf(f.map);
    EXPECT_EQ(p.row, 11);
    EXPECT_EQ(p.col, 8);
}

// Bin pairs add the beam powers of their two bins: a tone between the two
// bins of a pair, or on one of them, keeps the level that whole bins give.
TEST(KernelV3, BinPairsKeepTonesBetweenTheirBins)
{
    // The kernel's default window.
    std::vector<float> tukey(1024);
    ASSERT_TRUE(QALFFTWindow::createTukeyWin(1024, 0.2f, tukey.data()));
    const auto peakWith = [&](bool pairs, double bin) {
        V3Fixture f(128, 16, 12, pairs);
        f.rig.cfg.rotateMode = 1;
        f.start(false);
        f.v3->updateFFTWin(tukey.data(), 1024);
        f.band(20000, 40000, 1);
        // A plane wave of one tone at a fractional bin, written sample by sample.
        const kt::Dir s = kt::cellDirection(11, 8, 16, 12, f.h(), 1.3);
        for (int m = 0; m < 128; ++m) {
            const double px = f.rig.radii[size_t(m)] * std::cos(f.rig.angles[size_t(m)]);
            const double py = f.rig.radii[size_t(m)] * std::sin(f.rig.angles[size_t(m)]);
            const double psi = bin * f.rig.k0() * (s.sx * px + s.sy * py) + 0.4;
            for (int t = 0; t < 1024; ++t)
                f.frame->data[m][t] = float(std::cos(2 * kt::kPi * bin * t / 1024 + psi));
        }
        EXPECT_TRUE(f.v3->executeDOA(f.frame, f.bands, f.map));
        return kt::peakOf(f.map);
    };
    for (double bin : {240.5, 241.5, 300.0, 301.0}) {
        SCOPED_TRACE(bin);
        const kt::Peak whole = peakWith(false, bin);
        const kt::Peak paired = peakWith(true, bin);
        EXPECT_EQ(paired.row, whole.row);
        EXPECT_EQ(paired.col, whole.col);
        EXPECT_NEAR(paired.value / whole.value, 1.0f, 0.1f);
    }
}

// The focus steering aligns a point source on the focus plane.
TEST(KernelV3, FocusSteeringFindsAPointSourceOnThePlane)
{
    V3Fixture f;
    f.rig.cfg.focusDistanceEn = true;
    f.rig.cfg.focusDistance = 0.8f;
    f.start();
    f.band(20000, 40000, 4);
    // Cell (4, 8) of the focus grid lies at (u_4, v_8, D).
    const double a = 0.126 * 0.5 + 0.5;
    const double phi = std::atan2(a, f.h());
    const double D = 0.8;
    const double u = D * std::tan(-((4 - 8) + 0.5) * (2.0 / 16) * phi);
    const double v = D * std::tan(-((8 - 6) + 0.5) * (2.0 / 16) * phi) / 1.3;
    kt::pointSource(f.rig, u, v, D, f.tones(2), f.frame);
    ASSERT_TRUE(f.v3->executeDOA(f.frame, f.bands, f.map));
    const kt::Peak p = kt::peakOf(f.map);
    EXPECT_EQ(p.row, 4);
    EXPECT_EQ(p.col, 8);
}

// A source that only sounds from 25 to 30 kHz reports that span.
TEST(KernelV3, BandLimitedSourceYieldsItsBand)
{
    V3Fixture f;
    f.start();
    f.band(20000, 40000, 1);
    kt::planeWave(f.rig, kt::cellDirection(6, 5, 16, 12, f.h(), 1.3), kt::tonesOver(267, 320, 1, 4), f.frame);
    ASSERT_TRUE(f.v3->executeDOA(f.frame, f.bands, f.map));
    int lo = 0, hi = 0;
    float level = -1.0f;
    // Rotate mode 0: the source shows at the mirrored grid cell.
    f.v3->findTargetFreqRange({0.0f, 9, 6}, f.bands, lo, hi, level);
    // The span is the largest cluster of the source's bins with its close
    // neighbour: inside the band and covering most of it.
    EXPECT_GE(lo, 96000 * 267 / 1024);
    EXPECT_LE(hi, 96000 * 320 / 1024);
    EXPECT_GT(hi - lo, (96000 * 320 / 1024 - 96000 * 267 / 1024) * 6 / 10);
    EXPECT_GT(level, 0.0f);
    // Nowhere near the source there is no span.
    f.v3->findTargetFreqRange({0.0f, 0, 11}, f.bands, lo, hi, level);
    EXPECT_EQ(lo, -1);
    EXPECT_EQ(hi, -1);
}
