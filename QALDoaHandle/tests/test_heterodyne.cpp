/*
 * Checks the mixer that shifts ultrasonic input down to audible 16-bit samples, through the class
 * and through its C functions. Each test feeds samples, collects the output with readAll and
 * judges it by count, pointer or measured amplitude. Input waits inside the object between the two
 * calls, and two input samples become one output sample, so 1000 fed give 500 read. The last tests
 * feed and read from separate threads and destroy an object while a call is still inside it.
 */
#include "QALDoaHandle/qal_c_heterodyne.h"
#include "QALDoaHandle/qalsuperheterodyne.h"
#include "destroy_while_inside.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// The offset carries the phase across blocks: block b passes b * 9600, so its sample i is sample b
// * 9600 + i of one unbroken sine. Restarting each block at zero could put a jump at every seam.
std::vector<float> tone(double hz, double rate, int n, double amplitude, int offset = 0)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * (i + offset) / rate));
    return v;
}

// Correlates the samples with a cosine and a sine at hz and scales by 2 / (n - skip), so a sine of
// amplitude A reads as A whatever its phase, provided the span holds whole periods. skip leaves
// out the start of the output and must be less than n.
double amplitudeAt(const short* v, int n, double hz, double rate, int skip)
{
    double re = 0, im = 0;
    for (int i = skip; i < n; ++i) {
        re += v[i] * std::cos(2 * M_PI * hz * i / rate);
        im += v[i] * std::sin(2 * M_PI * hz * i / rate);
    }
    return 2 * std::hypot(re, im) / (n - skip);
}

TEST(Heterodyne, ShiftsAnUltrasonicToneToTheAudibleDifference)
{
    // 40 kHz at 192 kHz against the 38.6 kHz carrier: 1.4 kHz at 96 kHz out.
    QALSuperHeterodyne h;
    h.init();
    h.setAvaliveScaleEnable(false);
    h.start();
    std::vector<short> out;
    for (int b = 0; b < 20; ++b) {
        auto in = tone(40000, 192000, 9600, 0.01, b * 9600);
        h.feedSignal(in.data(), static_cast<int>(in.size()));
        int n = 0;
        const short* block = h.readAll(n);
        ASSERT_EQ(n, 4800);
        out.insert(out.end(), block, block + n);
    }
    // 20 blocks give 96000 samples; without the first 9600, 0.9 s remain. That is 1260 whole
    // periods of 1400 Hz, and whole periods of the other probes too, so the wanted tone does not
    // leak into them.
    const double wanted = amplitudeAt(out.data(), static_cast<int>(out.size()), 1400, 96000, 9600);
    EXPECT_GT(wanted, 50.0);
    // 40000 is the input itself, and 17400 is where the mixing sum, 40000 + 38600 = 78600 Hz,
    // would fold to at 96 kHz.
    for (double other : {500.0, 3000.0, 17400.0, 40000.0})
        EXPECT_LT(amplitudeAt(out.data(), static_cast<int>(out.size()), other, 96000, 9600), wanted / 10) << other;
}

TEST(Heterodyne, ReadingFeedingAndStopping)
{
    QALSuperHeterodyne h;
    h.init();
    int n = 0;
    // Null with -1 means stopped with nothing waiting; once started, an empty read gives a
    // non-null block with 0 instead.
    EXPECT_EQ(h.readAll(n), nullptr);
    EXPECT_EQ(n, -1);

    h.start();
    std::vector<float> in(1000, 0.0f);
    h.feedSignal(in.data(), 1000);
    EXPECT_NE(h.readAll(n), nullptr);
    EXPECT_EQ(n, 500);
    EXPECT_NE(h.readAll(n), nullptr);
    EXPECT_EQ(n, 0);

    // Counts of zero or less add nothing, so only the ten shorts below are waiting at the stop.
    h.feedSignal(in.data(), 0);
    h.feedSignal(in.data(), -3);
    std::vector<short> shorts(10, 32767);
    h.feedSignal(shorts.data(), 10);
    h.stop();
    EXPECT_NE(h.readAll(n), nullptr); // what waits is still processed
    EXPECT_EQ(n, 5);
    EXPECT_EQ(h.readAll(n), nullptr);
    EXPECT_EQ(n, -1);

    // More than 101376 waiting: dropped before the next block.
    std::vector<float> many(102000, 0.0f);
    // The object is still stopped here: input is accepted all the same, and reads return blocks
    // for as long as samples wait.
    h.feedSignal(many.data(), 102000);
    h.feedSignal(in.data(), 10);
    EXPECT_NE(h.readAll(n), nullptr);
    EXPECT_EQ(n, 5);
    // A block longer than the buffer keeps its newest samples.
    std::vector<float> huge(300000, 0.0f);
    h.feedSignal(huge.data(), 300000);
    EXPECT_NE(h.readAll(n), nullptr);
    EXPECT_EQ(n, QALSuperHeterodyne::kInputLength / 2);
}

TEST(Heterodyne, OutputBlocksRotate)
{
    QALSuperHeterodyne h;
    h.init();
    h.start();
    // Even empty reads move on to the next of five buffers, so a caller must be done with a block
    // before the fifth read after it.
    std::vector<short*> blocks;
    for (int i = 0; i < 6; ++i) {
        int n = 0;
        blocks.push_back(h.readAll(n));
    }
    EXPECT_EQ(blocks[0], blocks[5]);
    for (int i = 1; i < 5; ++i)
        EXPECT_NE(blocks[0], blocks[i]);
}

TEST(Heterodyne, SettingsThroughTheCFamily)
{
    void* h = createSuperHeterodyneHandle();
    ASSERT_NE(h, nullptr);
    struct Case { float set, want; };
    // Frequencies go to the nearest 100 Hz. The negative case rules out adding 50 and truncating,
    // which would turn -149 into 0.
    for (const Case c : {Case{38649, 38600}, Case{38650, 38700}, Case{-149, -100}}) {
        SuperHeterodyneSetBaseFrequency(h, c.set);
        EXPECT_EQ(SuperHeterodyneGetBaseFrequency(h), c.want);
    }
    EXPECT_NEAR(SuperHeterodyneGetVolume(h), 0.0f, 1e-6f);
    SuperHeterodyneSetVolume(h, 6.0f);
    EXPECT_NEAR(SuperHeterodyneGetVolume(h), 6.0f, 1e-5f);
    SuperHeterodyneInit2(h, 96000);
    EXPECT_EQ(SuperHeterodyneIsStart(h), 0);
    SuperHeterodyneStart(h);
    EXPECT_EQ(SuperHeterodyneIsStart(h), 1);
    SuperHeterodyneSetBaseFrequency(h, 47000); // near the Nyquist frequency: filters stay usable
    std::vector<float> in(2048, 0.5f);
    SuperHeterodyneFeedSignal3(h, in.data(), 2048, 0.5f);
    int n = 0;
    const short* out = SuperHeterodyneReadAll(h, &n);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(n, 1024);
    // The range is symmetric: -32768 would fail here.
    for (int i = 0; i < n; ++i)
        ASSERT_LE(std::abs(out[i]), 32767);
    SuperHeterodyneSetAvaliveScaleEnable(h, 256);
    SuperHeterodyneStop(h);
    EXPECT_EQ(SuperHeterodyneIsStart(h), 0);
    releaseSuperHeterodyne(h);
    releaseSuperHeterodyne(nullptr);
}

TEST(Heterodyne, LevelLimitAndSaturation)
{
    // Each run uses a fresh object, so no state passes between the compared settings. The samples
    // are copied out because the block belongs to h, which ends with the call.
    auto run = [](bool limit, float volumeDb, double amplitude) {
        QALSuperHeterodyne h;
        h.init();
        h.setAvaliveScaleEnable(limit);
        h.setVolume(volumeDb);
        h.start();
        auto in = tone(41000, 192000, 19200, amplitude);
        h.feedSignal(in.data(), static_cast<int>(in.size()));
        int n = 0;
        const short* block = h.readAll(n);
        return std::vector<short>(block, block + n);
    };
    auto peak = [](const std::vector<short>& v) {
        int p = 0;
        for (short s : v)
            p = std::max(p, std::abs(static_cast<int>(s)));
        return p;
    };
    // A loud block is brought down to level 60 with the limit on.
    EXPECT_LT(peak(run(true, 0, 0.5)), peak(run(false, 0, 0.5)) / 3);
    // Far too much gain saturates at full scale: every sample keeps the sign
    // it has without the extra gain, where a wrapped value would flip it.
    const auto quiet = run(false, 0, 0.5);
    const auto loud = run(false, 40, 0.5);
    EXPECT_EQ(peak(loud), 32767);
    int flipped = 0;
    // 40 dB is a factor of 100, so a quiet sample of 400 would become 40000 and wrap to -25536.
    // Samples of 100 or less are left out, as their sign means little near a zero crossing.
    for (size_t i = 0; i < loud.size(); ++i)
        flipped += std::abs(quiet[i]) > 100 && (quiet[i] > 0) != (loud[i] > 0);
    EXPECT_EQ(flipped, 0);
}

TEST(Heterodyne, ProducerAndConsumerThreads)
{
    QALSuperHeterodyne h;
    h.init();
    h.start();
    std::atomic<bool> done{false};
    std::thread producer([&] {
        auto in = tone(40000, 192000, 1024, 0.1);
        for (int i = 0; i < 300; ++i)
            h.feedSignal(in.data(), 1024);
        done = true;
    });
    long total = 0;
    while (!done) {
        int n = 0;
        if (h.readAll(n) && n > 0)
            total += n;
    }
    producer.join();
    int n = 0;
    // done may be set after the loop's last read, so this read, made after the join, fetches what
    // still waits. The object is started, so n is never -1 here.
    h.readAll(n);
    total += n;
    // A consumer that falls behind loses whole waiting stretches, never parts.
    EXPECT_GT(total, 0);
    EXPECT_LE(total, 300 * 512);
    EXPECT_EQ(total % 512, 0);
}

} // namespace

namespace {

// A change of base frequency holds the listener's lock until the owner has
// started to destroy it; the destructor must wait for it.
TEST(Heterodyne, DestroyingWaitsForACallInAnotherThread)
{
    auto* h = new QALSuperHeterodyne;
    h->init();
    h->start();
    // The helper takes over h and destroys it, hence the plain new and no delete; h must not be
    // used after this call.
    destroyWhileInside(qalSuperHeterodyneTestHook, h, [](QALSuperHeterodyne* on) { on->setBaseFrequency(30000); });
}

} // namespace
