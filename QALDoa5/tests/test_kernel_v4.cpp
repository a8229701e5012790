/*
 * Feeds synthetic plane waves to the V4 beamformer and checks where its map peaks and how high.
 * V4Fixture owns the microphone rig, the bands, the beamformer and the frame and map buffers. A
 * test sets the bands first, because bins(), tones() and reference() read them; the wave is then
 * written into frame and executeDOA turns frame into map. The result is compared with the cell the
 * source was aimed at or with a slow direct sum over the same frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "QALDoa5/kernel/qaldoafreqbands.h"
#include "QALDoa5/kernel/qaldoaquantizev4.h"
#include "test_kernel_support.h"

namespace {

// Members are destroyed in reverse order, so v4 goes before the rig whose cfg address it received
// in doaInit. The unique_ptr makes the fixture non-copyable, so the raw frame and map buffers are
// freed once.
struct V4Fixture {
    kt::Rig rig;
    QALDoaFreqBands bands{1024, 96000};
    std::unique_ptr<QALDoaQuantizeV4> v4;
    mat2d_fp32* frame;
    mat2d_fp32* map;
    int R, C;

    explicit V4Fixture(int rows = 16, int cols = 12) : rig(128, rows, cols, "/nonexistent/"), R(rows), C(cols)
    {
        // The tests below look for a source at its own cell indices, without mirroring, as the V3
        // tests also do in mode 1.
        rig.cfg.rotateMode = 1;
        rig.cfg.doaVersion = 4;
        frame = create_mat2d_fp32(128, 1024);
        map = create_mat2d_fp32(rows, cols);
        v4 = std::make_unique<QALDoaQuantizeV4>();
        // ASSERT macros return from the function and cannot be used in a constructor, so a failed
        // init is recorded here while the test runs on.
        EXPECT_TRUE(v4->doaInit(&rig.cfg));
        // reference() weights no samples, so the kernel needs a rectangular window for the levels
        // to agree.
        std::vector<float> w = kt::rectangular(1024);
        v4->updateFFTWin(w.data(), 1024);
    }
    ~V4Fixture()
    {
        destroy_mat2d_fp32(frame);
        destroy_mat2d_fp32(map);
    }
    std::vector<int> bins()
    {
        std::vector<int> b;
        for (const doaFreqInfo& e : bands.data())
            b.push_back(e.bin);
        return b;
    }
    std::vector<kt::Tone> tones(unsigned seed)
    {
        std::vector<kt::Tone> t;
        // The range b..b holds one bin, so element 0 is its tone; adding the bin to the seed gives
        // the tones different seeds.
        for (int b : bins())
            t.push_back(kt::tonesOver(b, b, 1, seed + unsigned(b))[0]);
        return t;
    }
    // Direction of the source that V4's cell (i, j) shows.
    kt::Dir cellDirection(int i, int j) const
    {
        const int G = QALDoaQuantizeV4::gridSizeFor(R, C);
        // This angle sets the scale of the whole grid. If it differed from the beamformer's own,
        // the test sources would drift off their cells, most strongly far from the centre.
        const double thetaMax =
            std::atan2(0.126 * 0.5 + 0.5, 0.70710677 / std::tan((rig.cfg.angleDomain + 1) * kt::kPi / 180.0));
        int kr = 0, kc = 0;
        QALDoaQuantizeV4::cellFrequency(R, C, i, j, &kr, &kc);
        // Cells are evenly spaced in the sine of the angle, not in the angle. On a 64 x 48 map G
        // is 66 and row 0 has kr = -32, so sx is -64/66, about -0.97, of sin(thetaMax).
        const double unit = 2.0 * std::sin(thetaMax) / G;
        return {unit * kr, unit * kc / rig.cfg.thetaXYFactor};
    }
    // Direct delay-and-sum over V4's own direction grid.
    std::vector<float> reference()
    {
        const std::vector<int> b = bins();
        const int N = 1024;
        std::vector<float> out(size_t(R * C));
        std::vector<std::vector<std::complex<double>>> X(b.size(), std::vector<std::complex<double>>(128));
        for (size_t k = 0; k < b.size(); ++k)
            for (int m = 0; m < 128; ++m) {
                // The DFT of one microphone at one bin, summed sample by sample. A unit tone on
                // that bin has the magnitude N/2 = 512.
                std::complex<double> acc = 0.0;
                for (int t = 0; t < N; ++t)
                    acc += double(frame->data[m][t]) * std::polar(1.0, -2.0 * kt::kPi * b[k] * t / N);
                X[k][size_t(m)] = acc;
            }
        for (int i = 0; i < R; ++i)
            for (int j = 0; j < C; ++j) {
                const kt::Dir s = cellDirection(i, j);
                double acc = 0.0;
                for (size_t k = 0; k < b.size(); ++k) {
                    std::complex<double> beam = 0.0;
                    double self = 0.0;
                    for (int m = 0; m < 128; ++m) {
                        const double px = rig.radii[size_t(m)] * std::cos(rig.angles[size_t(m)]);
                        const double py = rig.radii[size_t(m)] * std::sin(rig.angles[size_t(m)]);
                        beam += X[k][size_t(m)] * std::polar(1.0, -b[k] * rig.k0() * (s.sx * px + s.sy * py));
                        self += std::norm(X[k][size_t(m)]);
                    }
                    // The squared beam contains the 128 microphones' own powers, which are the
                    // same in every direction. Taking them out leaves 128 * 127 ordered cross
                    // pairs, the divisor used below.
                    acc += std::norm(beam) - self;
                }
                // Away from a source the cross pairs can sum to less than zero, so the value is
                // clamped before the root. For one unit tone from exactly this direction acc is
                // (128 * 512)^2 - 128 * 512^2 = 128 * 127 * 512^2, which gives 512 / 1024 = 0.5.
                out[size_t(i * C + j)] = float(std::sqrt(std::max(acc / (128.0 * 127.0), 0.0)) / N);
            }
        return out;
    }
};

} // namespace

TEST(KernelV4, GridGeometry)
{
    EXPECT_EQ(QALDoaQuantizeV4::gridSizeFor(64, 48), 66);
    // Odd sizes one below the even ones share the same grid.
    EXPECT_EQ(QALDoaQuantizeV4::gridSizeFor(63, 47), 66);
    int kr = 0, kc = 0;
    // 64 x 48: zero spatial frequency at the middle cell (32, 24), where V3
    // shows a source straight ahead too.
    QALDoaQuantizeV4::cellFrequency(64, 48, 32, 24, &kr, &kc);
    EXPECT_EQ(kr, 0);
    EXPECT_EQ(kc, 0);
    QALDoaQuantizeV4::cellFrequency(64, 48, 0, 0, &kr, &kc);
    EXPECT_EQ(kr, -32);
    EXPECT_EQ(kc, -24);
    // A map wider than tall reads the same window turned.
    QALDoaQuantizeV4::cellFrequency(48, 64, 24, 32, &kr, &kc);
    EXPECT_EQ(kr, 0);
    EXPECT_EQ(kc, 0);
}

// Against the slow direct sum over its own direction grid: the same peak
// cell and level, and the same map shape.
TEST(KernelV4, MatchesDirectSumOnItsGrid)
{
    V4Fixture f;
    // The bands come before f.tones(3), which would otherwise make tones for the wrong bins.
    f.bands.updateBands({{20000, 40000, 8}});
    kt::planeWave(f.rig, f.cellDirection(5, 8), f.tones(3), f.frame);
    ASSERT_TRUE(f.v4->executeDOA(f.frame, f.bands, f.map));
    const std::vector<float> ref = f.reference();
    const kt::Peak p = kt::peakOf(f.map);
    EXPECT_EQ(p.row, 5);
    EXPECT_EQ(p.col, 8);
    const float peak = *std::max_element(ref.begin(), ref.end());
    EXPECT_NEAR(p.value, peak, 0.05f * peak);
    float worst = 0.0f;
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 12; ++j)
            worst = std::max(worst, std::fabs(f.map->data[i][j] - ref[size_t(i * 12 + j)]));
    // The bound is relative to the peak, not to the cell's own value, so cells near zero are not
    // held to a vanishing tolerance.
    EXPECT_LT(worst, 0.1f * peak);
    fpoint2d at{0.0f, p.row, p.col};
    EXPECT_NEAR(f.v4->getPaWithTarget(at, f.bands), p.value, 1e-4f * p.value);
}

// Equal sources read equal levels across the field.
TEST(KernelV4, LevelIsFlatAcrossTheField)
{
    V4Fixture f(64, 48);
    f.bands.updateBands({{20000, 40000, 6}});
    float lo = 1e9f, hi = 0.0f;
    for (auto [i, j] : {std::pair{33, 26}, {10, 10}, {55, 40}, {20, 44}, {60, 5}}) {
        kt::planeWave(f.rig, f.cellDirection(i, j), f.tones(9), f.frame);
        ASSERT_TRUE(f.v4->executeDOA(f.frame, f.bands, f.map));
        const kt::Peak p = kt::peakOf(f.map);
        EXPECT_EQ(p.row, i);
        EXPECT_EQ(p.col, j);
        lo = std::min(lo, p.value);
        hi = std::max(hi, p.value);
    }
    // 1 dB allows a ratio of about 1.12 between the strongest and weakest peak. A silent map fails
    // too, since the ratio becomes infinite or NaN.
    EXPECT_LT(20.0f * std::log10(hi / lo), 1.0f);
}

TEST(KernelV4, EmptyBandsAndSpectrumOrder)
{
    V4Fixture f;
    // The frame does carry a tone, but no band selects its bin, so map and level must both be
    // zero.
    f.bands.updateBands({});
    kt::planeWave(f.rig, f.cellDirection(3, 3), {{300, 1.0, 0.0}}, f.frame);
    ASSERT_TRUE(f.v4->executeDOA(f.frame, f.bands, f.map));
    EXPECT_EQ(kt::peakOf(f.map).value, 0.0f);
    EXPECT_EQ(f.v4->getPaWithTarget({0.0f, 3, 3}, f.bands), 0.0f);
    // A real frame of 1024 samples has 1024 / 2 + 1 = 513 distinct bins.
    vec_fp32* spec = create_vec_fp32(513);
    f.v4->powerSpec(spec, 7);
    // Bin 300 carries the tone: |N/2|^2.
    EXPECT_NEAR(spec->data[300], 512.0f * 512.0f, 1.0f);
    // Bin 212 is 512 - 300, where the tone would appear if the spectrum were stored in reverse.
    EXPECT_LT(spec->data[212], 1e-3f);
    destroy_vec_fp32(spec);
}

// The read-out serves this beamformer's own map and grid: other sizes are
// refused instead of read past the tables.
TEST(KernelV4, ReadOutRefusesSizesItWasNotMadeFor)
{
    V4Fixture f;
    const int G = QALDoaQuantizeV4::gridSizeFor(16, 12);
    mat2d_fftwfcplx* spectra = create_mat2d_fftwfcplx(2, G * G);
    mat2d_fp32* deconv = create_mat2d_fp32(G, G);
    // 40 * 40 values per row leave room for the largest case below, 16 x 40 = 640.
    mat2d_fp32* power = create_mat2d_fp32(2, 40 * 40);
    // With a real part of 1, a deconv factor of 2 and an offset of 0.5, an accepted call yields 1
    // * 2 - 0.5 = 1.5.
    for (int k = 0; k < G * G; ++k)
        spectra->data[1][k][0] = 1.0f;
    for (int i = 0; i < G; ++i)
        std::fill(deconv->data[i], deconv->data[i] + G, 2.0f);
    struct Case { int rows, cols, half, even; bool written; } cases[] = {
        {16, 12, G / 2, G, true}, {40, 12, G / 2, G, false}, {16, 40, G / 2, G, false},
        {16, 12, G / 2, 2 * G, false}, {16, 12, G, G, false}};
    for (const Case& c : cases) {
        // No accepted result equals -7, so finding it afterwards shows that the call did not write
        // the first cell.
        std::fill(power->data[1], power->data[1] + 40 * 40, -7.0f);
        f.v4->ComplexNormOffset(spectra, deconv, power, 0.5f, 1, c.rows, c.cols, 0, c.half, c.even);
        EXPECT_EQ(power->data[1][0], c.written ? 1.5f : -7.0f) << c.rows << " x " << c.cols;
    }
    // Indices 2 and -1 lie just outside the two rows allocated above, one on either side. The
    // calls carry no expectation, so only a bad memory access would show.
    f.v4->ComplexNormOffset(spectra, deconv, power, 0.5f, 2, 16, 12, 0, G / 2, G);
    f.v4->ComplexNormOffset(spectra, deconv, power, 0.5f, -1, 16, 12, 0, G / 2, G);
    destory_mat2d_fftwfcplx(spectra);
    destroy_mat2d_fp32(deconv);
    destroy_mat2d_fp32(power);
}
