#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "QALDoa5/kernel/qaldoafreqbands.h"
#include "QALDoa5/kernel/qaldoapickup.h"
#include "test_kernel_support.h"

namespace {

// Microphone m's tones at continuous time t (samples).
double micSignal(const kt::Rig& rig, const std::vector<kt::Tone>& tones, kt::Dir s, int m, double t)
{
    const double px = rig.radii[size_t(m)] * std::cos(rig.angles[size_t(m)]);
    const double py = rig.radii[size_t(m)] * std::sin(rig.angles[size_t(m)]);
    double v = 0.0;
    for (const kt::Tone& tone : tones)
        v += tone.amplitude * std::cos(2.0 * kt::kPi * tone.bin * t / 1024.0 + tone.bin * rig.k0() * (s.sx * px + s.sy * py)
                                       + tone.phase);
    return v;
}

} // namespace

// The block equals a direct time-domain delay-and-sum toward the image
// centre, a quarter frame late, and consecutive blocks join seamlessly.
TEST(KernelPickup, MatchesTimeDomainDelayAndSum)
{
    kt::Rig rig(128, 64, 48, "/nonexistent/");
    QALDoaFreqBands bands(1024, 96000);
    bands.updateBands({{20000, 24000, 1}});
    std::vector<kt::Tone> tones;
    for (const doaFreqInfo& e : bands.data())
        tones.push_back({e.bin, 0.01, 0.37 * e.bin});
    QALDoaPickup pickup;
    ASSERT_TRUE(pickup.initPickup(&rig.cfg));
    // The image-centre direction, and the delay of every microphone.
    const double u = 0.5 / 64, v = 0.5 / 64;
    const double theta = std::atan2(std::sqrt(u * u + v * v), 0.70710677 / std::tan(43 * kt::kPi / 180.0));
    const double phi = std::atan2(v, u);
    std::vector<double> lead(128);
    for (int m = 0; m < 128; ++m)
        lead[size_t(m)] = std::cos(phi - rig.angles[size_t(m)]) * std::sin(theta) * rig.radii[size_t(m)] * rig.k0()
                          * 1024.0 / (2.0 * kt::kPi);
    const kt::Dir src{0.2, -0.1};
    mat2d_fp32* frames[2] = {create_mat2d_fp32(128, 1024), create_mat2d_fp32(128, 1024)};
    vec_fp32* out = create_vec_fp32(1024);
    double worst = 0.0, scale = 0.0;
    for (int call = 0; call < 3; ++call) {
        mat2d_fp32* frame = frames[call % 2];
        for (int m = 0; m < 128; ++m)
            for (int t = 0; t < 1024; ++t)
                frame->data[m][t] = float(micSignal(rig, tones, src, m, call * 1024 + t));
        ASSERT_TRUE(pickup.executePickup(frame, bands, out));
        for (int t = 0; t < 1024; ++t) {
            const double at = call * 1024 - 256 + t;
            double want = 0.0;
            for (int m = 0; m < 128; ++m)
                want += micSignal(rig, tones, src, m, at + lead[size_t(m)]);
            if (call == 0 && t < 512) {
                EXPECT_EQ(out->data[t], 0.0f) << "no previous frame yet";
                continue;
            }
            worst = std::max(worst, std::fabs(out->data[t] - want));
            scale = std::max(scale, std::fabs(want));
        }
    }
    EXPECT_GT(scale, 0.1);
    EXPECT_LT(worst, 1e-3 * scale);
    vec_fp32* shortOut = create_vec_fp32(100);
    EXPECT_FALSE(pickup.executePickup(frames[0], bands, shortOut));
    destroy_vec_fp32(shortOut);
    destroy_vec_fp32(out);
    destroy_mat2d_fp32(frames[0]);
    destroy_mat2d_fp32(frames[1]);
}
