/*
 * Checks the audio pick-up against a sum computed directly in the time domain, then checks how it
 * behaves when the band list changes during a block. The pick-up joins each frame with the one
 * before it, so blocks are comparable only between objects that were fed the same frames from the
 * start. The band tests therefore record a pure run for either list and match the blocks of a
 * mixed run against them. A test hook places one change at a known point, and a second thread
 * places changes at arbitrary ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "QALDoa5/kernel/qaldoafreqbands.h"
#include "QALDoa5/kernel/qaldoapickup.h"
#include "kernel/qaldoapickup_p.h"
#include "test_kernel_support.h"

namespace {

// Microphone m's tones at continuous time t (samples).
double micSignal(const kt::Rig& rig, const std::vector<kt::Tone>& tones, kt::Dir s, int m, double t)
{
    // The position in the array plane turns into a phase lead per bin, as in the support header's
    // plane wave. Unlike that inverse FFT, this form can be evaluated between samples, which the
    // fractional delays below need.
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
    std::vector<kt::Tone> tones = kt::bandTones(bands, 0.01, 0.37);
    QALDoaPickup pickup;
    ASSERT_TRUE(pickup.initPickup(&rig.cfg));
    // The image-centre direction, and the delay of every microphone.
    const double u = 0.5 / 64, v = 0.5 / 64;
    const double theta = std::atan2(std::sqrt(u * u + v * v), 0.70710677 / std::tan(43 * kt::kPi / 180.0));
    const double phi = std::atan2(v, u);
    std::vector<double> lead(128);
    // Radius times k0 is a phase per bin, and 1024 / (2 pi) turns it into samples. The product
    // comes to 96000 / 340, about 282 samples per metre of path.
    for (int m = 0; m < 128; ++m)
        lead[size_t(m)] = std::cos(phi - rig.angles[size_t(m)]) * std::sin(theta) * rig.radii[size_t(m)] * rig.k0()
                          * 1024.0 / (2.0 * kt::kPi);
    const kt::Dir src{0.2, -0.1};
    mat2d_fp32* frames[2] = {create_mat2d_fp32(128, 1024), create_mat2d_fp32(128, 1024)};
    vec_fp32* out = create_vec_fp32(1024);
    double worst = 0.0, scale = 0.0;
    for (int call = 0; call < 3; ++call) {
        // Two buffers take turns, so writing a new frame leaves the previous one untouched.
        mat2d_fp32* frame = frames[call % 2];
        for (int m = 0; m < 128; ++m)
            for (int t = 0; t < 1024; ++t)
                frame->data[m][t] = float(micSignal(rig, tones, src, m, call * 1024 + t));
        ASSERT_TRUE(pickup.executePickup(frame, bands, out));
        for (int t = 0; t < 1024; ++t) {
            // Output starts 256 samples before its frame: block 1 covers samples 768 to 1791,
            // which takes in the end of frame 0.
            const double at = call * 1024 - 256 + t;
            double want = 0.0;
            for (int m = 0; m < 128; ++m)
                want += micSignal(rig, tones, src, m, at + lead[size_t(m)]);
            // The first half of the first block must be exactly zero and is left out of the error
            // measure.
            if (call == 0 && t < 512) {
                EXPECT_EQ(out->data[t], 0.0f) << "no previous frame yet";
                continue;
            }
            worst = std::max(worst, std::fabs(out->data[t] - want));
            scale = std::max(scale, std::fabs(want));
        }
    }
    EXPECT_GT(scale, 0.1);
    // The error is judged relative to the largest expected sample, and the check before it makes
    // sure that this is not close to zero.
    EXPECT_LT(worst, 1e-3 * scale);
    vec_fp32* shortOut = create_vec_fp32(100);
    EXPECT_FALSE(pickup.executePickup(frames[0], bands, shortOut));
    destroy_vec_fp32(shortOut);
    destroy_vec_fp32(out);
    destroy_mat2d_fp32(frames[0]);
    destroy_mat2d_fp32(frames[1]);
}

namespace {

using Blocks = std::vector<std::vector<float>>;

// The two lists are 6000 Hz apart and share no bin, so audio picked up with one cannot pass for
// the other.
const std::vector<freqBandWidth> kBandsA{{20000, 24000, 1}};
const std::vector<freqBandWidth> kBandsB{{30000, 34000, 1}};

// Broadband frames, so that either band list picks up audio of its own.
struct NoiseFrames {
    // The struct owns these frames and frees them once, so it is handed around by reference.
    std::vector<mat2d_fp32*> frames;
    explicit NoiseFrames(int count)
    {
        // The fixed seed gives equal noise for equal counts, so failures can be repeated.
        std::mt19937 gen(7);
        std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
        for (int i = 0; i < count; ++i) {
            frames.push_back(create_mat2d_fp32(128, 1024));
            for (int m = 0; m < 128; ++m)
                for (int t = 0; t < 1024; ++t)
                    frames.back()->data[m][t] = sample(gen);
        }
    }
    ~NoiseFrames()
    {
        for (mat2d_fp32* f : frames)
            destroy_mat2d_fp32(f);
    }
};

// The blocks of a fresh pick-up given the frames in turn.
Blocks pickUp(kt::Rig& rig, const NoiseFrames& in, QALDoaFreqBands& bands)
{
    QALDoaPickup pickup;
    EXPECT_TRUE(pickup.initPickup(&rig.cfg));
    vec_fp32* out = create_vec_fp32(1024);
    Blocks blocks;
    for (mat2d_fp32* frame : in.frames) {
        EXPECT_TRUE(pickup.executePickup(frame, bands, out));
        // The output buffer is reused for the next frame, so the samples are copied out here.
        blocks.emplace_back(out->data, out->data + 1024);
    }
    destroy_vec_fp32(out);
    return blocks;
}

Blocks pickUpWith(kt::Rig& rig, const NoiseFrames& in, const std::vector<freqBandWidth>& list)
{
    QALDoaFreqBands bands(1024, 96000);
    bands.updateBands(list);
    return pickUp(rig, in, bands);
}

// The largest difference over the largest sample of the reference block.
double mismatch(const std::vector<float>& got, const std::vector<float>& want)
{
    double diff = 0.0, scale = 0.0;
    for (size_t t = 0; t < want.size(); ++t) {
        diff = std::max(diff, double(std::fabs(got[t] - want[t])));
        scale = std::max(scale, double(std::fabs(want[t])));
    }
    // A silent reference would mean dividing by zero, so the plain difference is returned in that
    // case.
    return scale > 0.0 ? diff / scale : diff;
}

// The hook is a plain function pointer and its lambda cannot capture, so the counter has to be
// global.
int g_hookCalls = 0;

// Clears the hook when the scope ends, also on an early exit, so it cannot fire in another test.
struct HookGuard {
    explicit HookGuard(void (*hook)(QALDoaFreqBands&)) { qalDoaPickupTestHook = hook; }
    ~HookGuard() { qalDoaPickupTestHook = nullptr; }
};

} // namespace

// Bands changed while a block is computed apply from the next block on: the
// block's spectra are never combined over the bins of another list.
TEST(KernelPickup, BandChangeInsideABlockWaitsForTheNextBlock)
{
    kt::Rig rig(128, 64, 48, "/nonexistent/");
    const NoiseFrames in(3);
    const Blocks onlyA = pickUpWith(rig, in, kBandsA);
    const Blocks onlyB = pickUpWith(rig, in, kBandsB);
    // Without this the later matches would prove nothing. Block 1 is used because half of block 0
    // is silent.
    ASSERT_GT(mismatch(onlyB[1], onlyA[1]), 0.5) << "the two lists must pick up different audio";

    QALDoaFreqBands bands(1024, 96000);
    bands.updateBands(kBandsA);
    g_hookCalls = 0;
    Blocks got;
    {
        const HookGuard guard([](QALDoaFreqBands& b) {
            // The hook runs once per block, so the second call changes the list in the middle of
            // block 1. That block must still match list A throughout, and block 2 must match list
            // B, including the part it shares with the previous frame.
            if (++g_hookCalls == 2)
                b.updateBands(kBandsB);
        });
        got = pickUp(rig, in, bands);
    }
    ASSERT_EQ(g_hookCalls, 3);
    EXPECT_LT(mismatch(got[0], onlyA[0]), 1e-5);
    EXPECT_LT(mismatch(got[1], onlyA[1]), 1e-5) << "the block changed its bands half way";
    EXPECT_LT(mismatch(got[2], onlyB[2]), 1e-5) << "the next block kept the old bands";
}

// The same with a thread that keeps switching the bands: every block is the
// block of one list or of the other.
TEST(KernelPickup, BlocksWhileAnotherThreadSwitchesBandsComeFromOneList)
{
    kt::Rig rig(128, 64, 48, "/nonexistent/");
    const NoiseFrames in(8);
    const Blocks onlyA = pickUpWith(rig, in, kBandsA);
    const Blocks onlyB = pickUpWith(rig, in, kBandsB);

    QALDoaFreqBands bands(1024, 96000);
    bands.updateBands(kBandsA);
    std::atomic<bool> done{false};
    std::thread switcher([&] {
        for (int i = 0; !done.load(); ++i) {
            bands.updateBands(i % 2 ? kBandsA : kBandsB);
            std::this_thread::yield();
        }
    });
    const Blocks got = pickUp(rig, in, bands);
    done = true;
    switcher.join();
    // Either list is acceptable for a block, because the timing is open. A block mixed from both
    // would be far from both references.
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_LT(std::min(mismatch(got[i], onlyA[i]), mismatch(got[i], onlyB[i])), 1e-5) << "block " << i;
}
