#include "QALDoaHandle/qal_c_prpd.h"
#include "QALDoaHandle/qalprpdprocess.h"
#include "prpd/qalprpdprocessprobe.h"

#include "../../tools/prpd_models/prpd_audio.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using prpdsynth::Kind;

// The models as shipped in the source tree.
// An absolute path: the tests run from any folder.
std::string shippedModels()
{
    return QALDOAHANDLE_SHIPPED_MODELS;
}

struct Handle
{
    explicit Handle(const char* folder = nullptr) : h(CreatePRPDHandle(folder)) {}
    ~Handle() { ReleasePRPDHandle(h); }
    QALPrpdProcess& process() { return *static_cast<QALPrpdProcess*>(h); }
    void* h;
};

// Feeds blocks the way the application does; returns the number of the first
// block after which an update gave 1 (0 when none did), and the number of
// updates that gave 1.
std::pair<int, int> feed(void* h, const std::vector<float>& audio, int block)
{
    int first = 0, frames = 0;
    std::vector<float> buf(static_cast<size_t>(block));
    for (size_t at = 0, b = 1; at + buf.size() <= audio.size(); at += buf.size(), ++b) {
        std::copy_n(audio.begin() + static_cast<long>(at), buf.size(), buf.begin());
        PRPDFeedAudio(h, buf.data(), block);
        if (PRPDUpdatePdd(h) == 1) {
            ++frames;
            if (!first)
                first = static_cast<int>(b);
        } else {
            EXPECT_EQ(frames, 0) << "an update gave 0 after a frame";
        }
    }
    return {first, frames};
}

TEST(PrpdProcess, FirstFrameOnceAWholeWindowIsBuffered)
{
    // Windows of 60544 samples at 50 Hz and 50624 at 60 Hz.
    struct Case { int mode, block, firstBlock; };
    const Case cases[] = {{0, 1024, 60}, {0, 960, 64}, {1, 1024, 50}, {1, 960, 53}};
    const std::vector<float> silence(70000, 0.0f);
    Handle a;
    for (const auto& c : cases) {
        PRPDReset(a.h);
        PRPDSetPddMode(a.h, c.mode);
        EXPECT_EQ(feed(a.h, silence, c.block).first, c.firstBlock) << c.mode << " " << c.block;
    }
}

TEST(PrpdProcess, ModesPagesAndFrameCopy)
{
    Handle a;
    struct Case { int set, mode, page; };
    for (const Case c : {Case{0, 0, 240}, Case{1, 1, 200}, Case{2, 0, 240}, Case{-1, 0, 240}}) {
        PRPDSetPddMode(a.h, c.set);
        EXPECT_EQ(PRPDGetPddMode(a.h), c.mode);
        EXPECT_EQ(PRPDPageLength(a.h), c.page);
        EXPECT_EQ(PRPDPageNumber(nullptr), 10);
    }

    PRPDSetPddMode(a.h, 0);
    prpdsynth::Random rnd(3);
    feed(a.h, prpdsynth::audio(prpdsynth::prototype(Kind::Corona), 0.7, 50, rnd), 1024);
    std::vector<float> dst(2400, -1.0f);
    PRPDFrameData(a.h, dst.data(), 2399);
    EXPECT_EQ(dst.front(), -1.0f) << "a short buffer must stay untouched";
    PrpdFrameResult* r = PRPDFrameData(a.h, dst.data(), 2400);
    EXPECT_TRUE(std::equal(dst.begin(), dst.end(), QALPrpdProcessProbe::frame(a.process())));
    EXPECT_EQ(r->coronaType, 1);
    EXPECT_EQ(r->alongSurfaceType, 2);
    EXPECT_EQ(r->suspensionType, 3);
    EXPECT_GT(r->F1, 0.0f);
    EXPECT_LE(r->Peak, 1.0f);
    EXPECT_EQ(PRPDResultGetF1(r), r->F1);
    EXPECT_EQ(PRPDResultGetPeak(r), r->Peak);
    EXPECT_EQ(PRPDFrameData(a.h, nullptr, 2400), r);

    // Two analysers share the block: reading the second overwrites the first.
    Handle b;
    PrpdFrameResult* rb = PRPDFrameData(b.h, nullptr, 0);
    EXPECT_EQ(rb, r);
    EXPECT_EQ(PRPDResultGetF1(r), 0.0f);
}

TEST(PrpdProcess, RingCrossingAndLongBlocksGiveTheSameWindow)
{
    // 500000 samples cross the end of the ring once. An analyser fed only the
    // newest samples, a whole number of alignment periods fewer, must see the
    // same window and so make the same frame.
    prpdsynth::Random rnd(11);
    auto pattern = prpdsynth::prototype(Kind::Suspension);
    pattern.amplitude = 0.5;
    const auto audio = prpdsynth::audio(pattern, 500000.0 / 96000, 50, rnd);
    ASSERT_EQ(audio.size(), 500000u);
    const size_t skip = 5760 * 69;

    std::vector<std::vector<float>> frames;
    std::vector<PrpdFrameResult> results;
    auto run = [&](const std::vector<std::pair<size_t, size_t>>& blocks) {
        Handle h;
        for (auto [from, to] : blocks)
            h.process().audioInput(const_cast<float*>(audio.data()) + from, static_cast<int>(to - from));
        EXPECT_EQ(PRPDUpdatePdd(h.h), 1);
        frames.emplace_back(2400);
        results.push_back(*PRPDFrameData(h.h, frames.back().data(), 2400));
    };
    std::vector<std::pair<size_t, size_t>> smallBlocks;
    for (size_t at = 0; at < audio.size(); at += 1024)
        smallBlocks.emplace_back(at, std::min(audio.size(), at + 1024));
    run(smallBlocks);
    run({{0, audio.size()}});
    run({{skip, audio.size()}});

    ASSERT_GT(*std::max_element(frames[0].begin(), frames[0].end()), 0.0f);
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i], frames[0]) << i;
        EXPECT_EQ(results[i].RMS, results[0].RMS) << i;
        EXPECT_EQ(results[i].F2, results[0].F2) << i;
    }
}

TEST(PrpdProcess, ResetForgetsThePreviousAudio)
{
    Handle a;
    prpdsynth::Random rnd(5);
    const auto loud = prpdsynth::audio(prpdsynth::prototype(Kind::Corona), 1.0, 50, rnd);
    feed(a.h, loud, 1024);
    std::vector<float> before(2400);
    const float f1Before = PRPDFrameData(a.h, before.data(), 2400)->F1;
    ASSERT_GT(f1Before, 0.0f);

    PRPDReset(a.h);
    EXPECT_EQ(PRPDResultGetF1(PRPDFrameData(a.h, nullptr, 0)), 0.0f);
    // Too little audio yet: no frame, but F1 comes again from the kept frame.
    EXPECT_EQ(PRPDUpdatePdd(a.h), 0);
    EXPECT_EQ(PRPDResultGetF1(PRPDFrameData(a.h, nullptr, 0)), f1Before);

    // The first windows after a reset reach back before the first new
    // sample; they must read silence there, not the loud audio before.
    const std::vector<float> silence(61440, 0.0f);
    EXPECT_EQ(feed(a.h, silence, 1024).first, 60);
    std::vector<float> after(2400, -1.0f);
    const PrpdFrameResult* r = PRPDFrameData(a.h, after.data(), 2400);
    EXPECT_EQ(r->Peak, 0.0f);
    EXPECT_EQ(r->RMS, 0.0f);
    EXPECT_EQ(*std::max_element(after.begin(), after.end()), 0.0f);
}

TEST(PrpdProcess, PercentagesAfterTwentySixFrames)
{
    struct Case { const char* name; bool silent; float corona, along, suspension; };
    const Case cases[] = {{"silence", true, 0, 0, 0}, {"corona", false, 100, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Handle a;
        prpdsynth::Random rnd(9);
        auto audio = prpdsynth::audio(prpdsynth::prototype(Kind::Corona), 1.0, 50, rnd);
        if (c.silent)
            std::fill(audio.begin(), audio.end(), 0.0f);
        std::vector<float> block(1024);
        int frames = 0;
        for (size_t at = 0; at + 1024 <= audio.size() && frames < 27; at += 1024) {
            std::copy_n(audio.begin() + static_cast<long>(at), 1024, block.begin());
            PRPDFeedAudio(a.h, block.data(), 1024);
            if (!PRPDUpdatePdd(a.h))
                continue;
            ++frames;
            if (!c.silent) {
                EXPECT_EQ(QALPrpdProcessProbe::lastCategory(a.process()), QALPrpdProcessProbe::Corona);
            }
            const PrpdFrameResult* r = PRPDFrameData(a.h, nullptr, 0);
            if (frames <= 25) {
                EXPECT_EQ(r->coronaPercent, 0.0f) << frames;
            } else {
                EXPECT_EQ(r->coronaPercent, c.corona) << frames;
                EXPECT_EQ(r->alongSurfacePercent, c.along) << frames;
                EXPECT_EQ(r->suspensionPercent, c.suspension) << frames;
            }
        }
        EXPECT_EQ(frames, 27);
    }
}

// The ten pages summed point by point.
std::vector<float> meanPage(const float* frame, int page)
{
    std::vector<float> out(static_cast<size_t>(page), 0.0f);
    for (int p = 0; p < 10; ++p)
        for (int x = 0; x < page; ++x)
            out[static_cast<size_t>(x)] += frame[p * page + x];
    return out;
}

TEST(PrpdProcess, BurstsLockedToTheGridPhaseLandAtTheFrameStartOffset)
{
    // The frame starts 0.225 of a cycle before the tracked discharge phase,
    // so a settled discharge sits near point 54 of 240 (45 of 200), and the
    // second cluster of two-cluster patterns half a page later. The tracking
    // settles to within 7 points, and the pulses scatter around their phase.
    struct Case { int grid, page, offset; Kind kind; };
    const Case cases[] = {{50, 240, 54, Kind::Corona}, {60, 200, 45, Kind::Corona},
                          {50, 240, 54, Kind::Suspension}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grid);
        Handle a;
        PRPDSetPddMode(a.h, c.grid == 60 ? 1 : 0);
        prpdsynth::Random rnd(21);
        auto pattern = prpdsynth::prototype(c.kind);
        pattern.phase = 0.3;
        pattern.secondRatio = c.kind == Kind::Suspension ? 0.6 : 0.0; // the first cluster leads
        EXPECT_GT(feed(a.h, prpdsynth::audio(pattern, 1.0, c.grid, rnd), 1024).second, 25);
        const auto mean = meanPage(QALPrpdProcessProbe::frame(a.process()), c.page);
        const int first = static_cast<int>(std::max_element(mean.begin(), mean.end()) - mean.begin());
        EXPECT_NEAR(first, c.offset, 10);
        const int half = c.page / 2;
        const float between = mean[static_cast<size_t>(c.offset + half / 2)];
        EXPECT_GT(mean[static_cast<size_t>(first)], 5 * between);
        const float atSecond = *std::max_element(mean.begin() + c.offset + half - 10, mean.begin() + c.offset + half + 10);
        if (c.kind == Kind::Suspension)
            EXPECT_GT(atSecond, 3 * between);
        else
            EXPECT_LT(atSecond, 1.5f * between);
    }
}

TEST(PrpdProcess, ShippedModelsTellTheDischargeTypes)
{
    // One second of audio per type, fed as the application feeds it; the
    // dominant share must be the type of the pattern.
    // The same at either grid frequency.
    struct Case { Kind kind; const char* name; int grid; };
    for (const Case c : {Case{Kind::Corona, "corona", 50}, Case{Kind::Suspension, "suspension", 50},
                         Case{Kind::AlongSurface, "along-surface", 50}, Case{Kind::Corona, "corona", 60},
                         Case{Kind::Suspension, "suspension", 60}, Case{Kind::AlongSurface, "along-surface", 60}}) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.grid) + " Hz");
        Handle a(shippedModels().c_str());
        PRPDSetPddMode(a.h, c.grid == 60 ? 1 : 0);
        prpdsynth::Random rnd(1234);
        feed(a.h, prpdsynth::audio(prpdsynth::prototype(c.kind), 1.0, c.grid, rnd), 1024);
        const PrpdFrameResult* r = PRPDFrameData(a.h, nullptr, 0);
        const float shares[] = {r->coronaPercent, r->alongSurfacePercent, r->suspensionPercent};
        const int want = c.kind == Kind::Corona ? 0 : c.kind == Kind::AlongSurface ? 1 : 2;
        EXPECT_GT(shares[want], 50.0f);
    }
}

TEST(PrpdProcess, HostileModelFilesLeaveTheAnalysisRunning)
{
    // Counts out of range, a feature count the features do not have, files
    // that end early or hold binary bytes: the classifier runs on an empty or
    // partial model and every classified frame still counts once.
    const QByteArray models[] = {
        "7 3 0.5 -1 1 1 1 " + QByteArray(21 * 2, '1'),
        "4 5000 0.5 -1 1",
        "4 -3 0.5 -1",
        "4 1024 0.01 -1 1 1",
        "4 3 inf -1 1 1 1",
        QByteArray("4 2 0.5 \0\xff\xfe 1 1", 15),
        QByteArray(4096, '\xff'),
    };
    prpdsynth::Random rnd(77);
    const auto audio = prpdsynth::audio(prpdsynth::prototype(Kind::Suspension), 1.0, 50, rnd);
    for (const QByteArray& model : models) {
        testsupport::TempDir dir;
        ASSERT_TRUE(testsupport::writeFile(dir.file("SVM1.txt"), model));
        ASSERT_TRUE(testsupport::writeFile(dir.file("SVM2.txt"), model));
        Handle a(dir.path().toUtf8().constData());
        ASSERT_NE(a.h, nullptr);
        EXPECT_GT(feed(a.h, audio, 1024).second, 25);
        const PrpdFrameResult* r = PRPDFrameData(a.h, nullptr, 0);
        EXPECT_NEAR(r->coronaPercent + r->alongSurfacePercent + r->suspensionPercent, 100.0f, 1e-3f);
    }
}

TEST(PrpdProcess, LevelGate)
{
    Handle a;
    QALPrpdProcess& p = a.process();
    struct Case { float peak, rms; bool open; };
    // p = 20 lg(peak) + 120; the needed distance shrinks as p grows.
    const Case cases[] = {
        {1e-4f, 1e-5f, true},    // p 40, d 20 > 15
        {0.0f, 0.0f, false},     // silence
        {NAN, 0.1f, false},
        {0.5f, 0.1f, true},      // p 114, d 14 > 7.5
        {0.5f, 0.25f, false},    // d 6
        {3e-4f, 1e-4f, false},   // p 49.5, d 9.5 < 10.5
        {3e-4f, 0.8e-4f, true},  // d 11.5 > 10.5
        {1e-4f, 2e-5f, false},   // p 40, d 14 < 15

    };
    for (const auto& c : cases)
        EXPECT_EQ(p.checkPeak(c.peak, c.rms), c.open) << c.peak << " " << c.rms;
    std::vector<float> in(16);
    for (int i = 0; i < 16; ++i)
        in[static_cast<size_t>(i)] = static_cast<float>(i);
    float out[2];
    p.getPddData(in.data(), out, 2);
    EXPECT_EQ(out[0], 1 + 2 + 3 + 4 + 5 + 6 + 7);
    EXPECT_EQ(out[1], 9 + 10 + 11 + 12 + 13 + 14 + 15);
}

TEST(PrpdProcess, FeedIgnoresEmptyBlocksAndReleaseAcceptsNull)
{
    Handle a;
    PRPDFeedAudio(a.h, nullptr, 1024);
    float x = 1.0f;
    PRPDFeedAudio(a.h, &x, 0);
    PRPDFeedAudio(a.h, &x, -5);
    EXPECT_EQ(PRPDUpdatePdd(a.h), 0);
    ReleasePRPDHandle(nullptr);
}

// The application binds these by name: a spelling that drifts breaks it.
TEST(PrpdProcess, ExportedNames)
{
    void* lib = dlopen(QALDOAHANDLE_LIBRARY_FILE, RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name :
         {"CreatePRPDHandle", "ReleasePRPDHandle", "PRPDSetPddMode", "PRPDGetPddMode", "PRPDFeedAudio",
          "PRPDUpdatePdd", "PRPDReset", "PRPDPageLength", "PRPDPageNumber", "PRPDFrameData", "PRPDResultGetF1",
          "PRPDResultGetF2", "PRPDResultGetRMS", "PRPDResultGetPeak", "PRPDResultGetCoronaPercent",
          "PRPDResultGetAlongSurfacePercent", "PRPDResultGetSuspensionPercent"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    dlclose(lib);
}

} // namespace
