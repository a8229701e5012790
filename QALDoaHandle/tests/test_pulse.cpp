/*
 * Feeds synthetic signals into the pulse detector and checks what comes back. FeedSignal takes a
 * table of channel pointers, a length and the index of the channel to search; GetPulse then hands
 * out one segment for every channel plus a pulse count. Clicks go into the searched channel while
 * the other channels hold their own sample numbers, so the values of an output segment tell where
 * it was cut. Later cases cover buffer limits, the helper maths, FFTW plans shared with PRPD
 * handles, and feeding, detecting and destroying across threads.
 */
#include "QALDoaHandle/qal_c_prpd.h"
#include "QALDoaHandle/qal_c_pulse.h"
#include "QALDoaHandle/qalplusedetection.h"
#include "destroy_while_inside.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr int kL = 1024;

// A damped ring of about 24 kHz at 96 kHz; its largest magnitude is at +1.
void addClick(std::vector<float>& v, int at, float amplitude)
{
    // The sine runs 0, 1, 0, -1, so amplitude 0.8 gives about 0.65 at +1 and -0.44 at +3. The ring
    // is added to what is there, and the buffer must have 24 samples from the start position on.
    for (int i = 0; i < 24; ++i)
        v[static_cast<size_t>(at + i)] += amplitude * std::exp(-i / 5.0f) * std::sin(static_cast<float>(M_PI) * 0.5f * i);
}

struct Channels
{
    explicit Channels(int n, int length) : data(static_cast<size_t>(n), std::vector<float>(static_cast<size_t>(length)))
    {
        for (auto& ch : data)
            ptrs.push_back(ch.data());
        // Channels other than the pulse channel count their samples.
        for (size_t c = 1; c < data.size(); ++c)
            for (int i = 0; i < length; ++i)
                data[c][static_cast<size_t>(i)] = static_cast<float>(i);
    }
    std::vector<std::vector<float>> data;
    // These point into the inner vectors of data, so those must not be resized, and a copied
    // Channels would still point into its source. Tests may advance the pointers to feed a later
    // part of the same buffers.
    std::vector<float*> ptrs;
};

TEST(PulseDetection, FreshDetectorHasNoPulse)
{
    QALPluseDetection p(0, kL, 2);
    std::vector<float> a(kL), b(kL);
    float* out[2] = {a.data(), b.data()};
    // The odd start value shows that a call before any feed leaves the count unwritten. After a
    // feed without a pulse the count is set to 0 instead, as the hum test checks.
    int count = 42;
    EXPECT_FALSE(p.GetPulse(out, count));
    EXPECT_EQ(count, 42);
}

TEST(PulseDetection, ClicksAreFoundAtTheirTimeAndCounted)
{
    struct Case { std::vector<int> clicks; int count; int peak; };
    // With three equal clicks the count is 3 but the segment handed out is still that of the first
    // one, around 5001. The clicks lie thousands of samples apart, so their segments of 1024
    // cannot overlap.
    const Case cases[] = {{{5000}, 1, 5001}, {{5000, 12000, 20000}, 3, 5001}};
    for (const auto& c : cases) {
        QALPluseDetection p(0, kL, 3);
        Channels in(3, 24000);
        for (int at : c.clicks)
            addClick(in.data[0], at, 0.8f);
        p.FeedSignal(in.ptrs.data(), 24000, 0);
        Channels out(3, kL);
        int count = 0;
        ASSERT_TRUE(p.GetPulse(out.ptrs.data(), count));
        EXPECT_EQ(count, c.count);
        // The segment starts 3L/4 before the peak, in every channel.
        const int start = c.peak - 3 * kL / 4;
        // For the peak at 5001 the start is 5001 - 768 = 4233, and the last sample is 5256.
        // Channels 1 and 2 hold their indexes, so equal numbers prove that all channels were cut
        // at the same place.
        EXPECT_EQ(out.data[1][0], static_cast<float>(start));
        EXPECT_EQ(out.data[2][kL - 1], static_cast<float>(start + kL - 1));
        EXPECT_EQ(out.data[0][3 * kL / 4], in.data[0][static_cast<size_t>(c.peak)]);
        EXPECT_EQ(p.filled(), kL); // the last segment stays
    }
}

TEST(PulseDetection, LowFrequencyHumIsNoPulse)
{
    QALPluseDetection p(0, kL, 1);
    Channels in(1, 8000);
    for (int i = 0; i < 8000; ++i)
        in.data[0][static_cast<size_t>(i)] = std::sin(2.0f * static_cast<float>(M_PI) * 50.0f * i / 96000.0f);
    p.FeedSignal(in.ptrs.data(), 8000, 0);
    Channels out(1, kL);
    int count = -1;
    EXPECT_FALSE(p.GetPulse(out.ptrs.data(), count));
    EXPECT_EQ(count, 0);
    // With no pulse found, the stored segment is simply the newest 1024 samples, so it begins at
    // sample 8000 - 1024 = 6976.
    EXPECT_EQ(p.pulseSegment().front(), in.data[0][8000 - kL]);
}

TEST(PulseDetection, BuffersStayBounded)
{
    QALPluseDetection p(0, kL, 2);
    Channels in(2, 33000);
    // A block of 32000 is still kept whole. The input is 1000 samples longer so that the advanced
    // pointers have valid data for the second feed.
    p.FeedSignal(in.ptrs.data(), 32000, 1);
    EXPECT_EQ(p.filled(), 32000);
    // Past the limit the detector keeps only the last segment.
    in.ptrs[0] += 32000;
    in.ptrs[1] += 32000;
    p.FeedSignal(in.ptrs.data(), 1000, 1);
    EXPECT_EQ(p.filled(), kL);
    // Blocks above the margin and channel indexes outside the channels.
    QALPluseDetection q(0, kL, 2);
    Channels big(2, 20000);
    q.FeedSignal(big.ptrs.data(), 20000, 0);
    EXPECT_EQ(q.filled(), 20000);
    // With two channels the valid indexes are 0 and 1. A block with index 2 or -1 is dropped as a
    // whole, so the fill level stays at 20000.
    q.FeedSignal(big.ptrs.data(), 100, 2);
    q.FeedSignal(big.ptrs.data(), 100, -1);
    EXPECT_EQ(q.filled(), 20000);
    // Fewer buffered samples than one segment: no segment before the buffers.
    QALPluseDetection r(0, kL, 1);
    Channels small(1, 600);
    addClick(small.data[0], 300, 1.0f);
    // The peak is at 301, and a segment would have to start at 301 - 768 = -467, before the first
    // sample, so the click is not reported.
    r.FeedSignal(small.ptrs.data(), 600, 0);
    Channels out(1, kL);
    int count = 0;
    EXPECT_FALSE(r.GetPulse(out.ptrs.data(), count));
}

TEST(PulseDetection, RescaleAndFilter)
{
    QALPluseDetection p(0, kL, 1);
    struct Case { std::vector<float> in, want; };
    // The range is mapped to 0..1, but small results are cut to zero: 11 in 10..20 would be 0.1
    // and must become 0, while 0.5 stays. A constant input has no range and must give zeros, not a
    // division by zero.
    const Case cases[] = {{{0, 5, 10}, {0, 0.5f, 1}}, {{10, 11, 20}, {0, 0, 1}}, {{3, 3, 3}, {0, 0, 0}}};
    // Taken by value because the rescaling works in place and would otherwise need writable cases.
    for (auto c : cases) {
        p.QAL_Rescale(c.in.data(), static_cast<int>(c.in.size()));
        EXPECT_EQ(c.in, c.want);
    }
    float a[3] = {2, 0, 0}, b[3] = {2, 0, 0};
    float x[4] = {1, -2, 3, 4};
    // The filter divides both coefficient sets by a[0] in the caller's arrays, so each 2 becomes
    // 1. What remains is the identity, which leaves x unchanged for the energy check further down.
    p.QAL_Filter(x, 4, a, b, 3);
    EXPECT_EQ(a[0], 1.0f);
    EXPECT_EQ(b[0], 1.0f);
    EXPECT_EQ(x[3], 4.0f);
    EXPECT_EQ(ACoef[1], -1.9075016f);
    EXPECT_EQ(BCoef[1], 0.0020464354f);

    float v[3] = {-1, -2, -3};
    int index = 7;
    // The maximum search starts from 0, so an input with only negative values gives 0 and index
    // -1. The minimum search does find -3 at index 2.
    EXPECT_EQ(p.QAL_FindMax(v, 3, index), 0.0f);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(p.QAL_FindMin(v, 3, index), -3.0f);
    EXPECT_EQ(index, 2);
    float e = 0;
    p.QAL_STE(x, 4, e);
    EXPECT_FLOAT_EQ(e, (1 + 4 + 9 + 16) / 4.0f);
}

TEST(PulseDetection, EnvelopeLeavesOtherPlansAlone)
{
    // A PRPD analyser made before the envelope must compute exactly as a
    // fresh one afterwards: nothing may clean up FFTW under it.
    void* before = CreatePRPDHandle(nullptr);
    QALPluseDetection p(0, kL, 1);
    Channels in(1, 4096);
    for (int i = 0; i < 4096; ++i)
        in.data[0][static_cast<size_t>(i)] = 0.5f * std::sin(2.0f * static_cast<float>(M_PI) * 10000.0f * i / 96000.0f);
    p.FeedSignal(in.ptrs.data(), 4096, 0);
    std::vector<float> env(4096);
    ASSERT_EQ(p.QAL_Hilbert(env.data(), 4096), 1);
    // The envelope of a steady sine is its amplitude, here 0.5. It is read in the middle, away
    // from the block ends, where the transform distorts it.
    EXPECT_NEAR(env[2048], 0.5f, 0.01f);
    EXPECT_EQ(p.QAL_Hilbert(env.data(), 0), 0);

    void* after = CreatePRPDHandle(nullptr);
    std::vector<float> audio(1024);
    for (int b = 0; b < 64; ++b) {
        for (int i = 0; i < 1024; ++i)
            audio[static_cast<size_t>(i)] = 0.01f * std::sin(0.9f * static_cast<float>(b * 1024 + i));
        PRPDFeedAudio(before, audio.data(), 1024);
        PRPDFeedAudio(after, audio.data(), 1024);
        // Both handles get the same blocks, so the results are compared exactly; a tolerance could
        // hide a damaged plan.
        ASSERT_EQ(PRPDUpdatePdd(before), PRPDUpdatePdd(after));
    }
    const float f1 = PRPDResultGetF1(PRPDFrameData(before, nullptr, 0));
    EXPECT_EQ(PRPDResultGetF1(PRPDFrameData(after, nullptr, 0)), f1);
    ReleasePRPDHandle(before);
    ReleasePRPDHandle(after);
}

TEST(PulseDetection, FeedingAndDetectingFromTwoThreads)
{
    QALPluseDetection p(0, 256, 2);
    std::atomic<bool> done{false};
    std::thread producer([&] {
        Channels in(2, 512);
        // The peak at 201 leaves room for a segment of 256, which starts at 201 - 192 = 9, so each
        // block holds a complete pulse.
        addClick(in.data[0], 200, 0.9f);
        for (int i = 0; i < 200; ++i)
            p.FeedSignal(in.ptrs.data(), 512, 0);
        done = true;
    });
    Channels out(2, 256);
    while (!done) {
        int count = 0;
        p.GetPulse(out.ptrs.data(), count);
    }
    producer.join();
    // Whatever the interleaving, the detector is whole afterwards.
    int drained = 0;
    // Takes any pulse still waiting from the producer, so that the final count of 1 comes from the
    // last block alone.
    p.GetPulse(out.ptrs.data(), drained);
    Channels in(2, 512);
    addClick(in.data[0], 200, 0.9f);
    p.FeedSignal(in.ptrs.data(), 512, 0);
    int count = 0;
    EXPECT_TRUE(p.GetPulse(out.ptrs.data(), count));
    EXPECT_EQ(count, 1);
}

TEST(PulseDetection, ANegativeClickGivesItsOwnSegment)
{
    QALPluseDetection p(0, kL, 2);
    Channels first(2, 12000);
    addClick(first.data[0], 5000, 0.8f);
    p.FeedSignal(first.ptrs.data(), 12000, 0);
    Channels out(2, kL);
    int count = 0;
    ASSERT_TRUE(p.GetPulse(out.ptrs.data(), count));

    // A click whose samples are all at or below zero, after the kept segment.
    Channels second(2, 20000);
    // The single sample is its own peak, without the offset of 1 that addClick has. A search for
    // the largest signed value would miss it, so detection has to go by magnitude.
    second.data[0][10000] = -0.8f;
    p.FeedSignal(second.ptrs.data(), 20000, 0);
    ASSERT_TRUE(p.GetPulse(out.ptrs.data(), count));
    EXPECT_EQ(count, 1);
    // The ramp restarts at 0 with the second block, so the expected start is 10000 - 768 = 9232,
    // whatever was kept from the first block.
    EXPECT_EQ(out.data[1][0], static_cast<float>(10000 - 3 * kL / 4));
    EXPECT_EQ(out.data[0][3 * kL / 4], -0.8f);
}

// The feed holds its lock until the owner has started to destroy the object;
// a destructor that does not wait for it frees what the feed still writes.
TEST(PulseDetection, DestroyingWaitsForAFeedInAnotherThread)
{
    constexpr int kChannels = 8;
    constexpr int kSamples = 4 * QALPluseDetection::kMargin;
    std::vector<float> samples(kSamples, 0.01f);
    // All eight channel pointers share one buffer. Many channels and four margins of samples give
    // the feed plenty to write while the destruction begins.
    std::vector<float*> ch(kChannels, samples.data());
    destroyWhileInside(qalPulseDetectionTestHook, new QALPluseDetection(0, kL, kChannels),
                       [&](QALPluseDetection* p) { p->FeedSignal(ch.data(), kSamples, 0); });
}

} // namespace
