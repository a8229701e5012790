#include "QALDoaHandle/qal_c_gasleak.h"
#include "QALDoaHandle/qalgasleakprocess.h"
#include "gasleak/qalgasleakprocess_p.h"
#include "gasleak/qalgasleaktable.h"

#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <dlfcn.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cmath>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(GasleakCoefficient, InterpolatesPerTenthOfAMetre)
{
    const float mode0At25 = (0.114311375f + 0.096801944f) / 2;
    struct Case { int mode, key; float want; };
    const Case cases[] = {
        {0, 25, mode0At25}, {1, 25, mode0At25}, {2, 25, mode0At25}, {100, 25, mode0At25},
        {0, 0, 0.35489956f}, {0, 99, 0.028554538f * 0.1f + 0.021940215f * 0.9f},
        {0, 100, 0.021940215f}, {0, 1000, 0.021940215f},
        {3, 295, (0.057819687f + 0.055507373f) / 2}, {3, 300, 0.055507373f},
        {4, 295, (0.056730293f + 0.05474505f) / 2}, {4, 300, 0.05474505f},
        {5, 10, 0.363962f}, {6, 10, 1.4748513f}, {6, 100, 0.39077735f},
        {42, 25, mode0At25}, // unknown kinds use the connection table
    };
    for (const auto& c : cases)
        EXPECT_NEAR(qalGasleakCoefficient(c.mode, c.key), c.want, 1e-7) << c.mode << " " << c.key;
    EXPECT_NEAR(qalGasleakCoefficient(0, 25), 0.10555666f, 1e-7);
}

TEST(GasleakCoefficient, ExportedTablesHoldTheirEnds)
{
    EXPECT_EQ(GASLEAK_MODE_CONNECT_BUF[10], 0.021940215f);
    EXPECT_EQ(GASLEAK_MODE_SCREW_BUF[0], 4.521f);
    EXPECT_EQ(GASLEAK_MODE_OPEN_BUF[30], 0.05474505f);
    EXPECT_EQ(GASLEAK_MODE_OPEN_MIN_BUF[10], 0.11178124f);
    EXPECT_EQ(GASLEAK_MODE_INTERNAL_BUF[0], 2.8405192f);
}

// The sound power at 1 m and 50 dB is 10 lg(4 pi) + 50 = 60.99 dB: keys (10, 609).
const QALGasleakTable& smallTable()
{
    static const auto t = QALGasleakTable::parse("60.9 1.0 1.0\n"
                                                 "61.0 1.0 2.0\n"
                                                 "56.9 1.0 0.5\n"
                                                 "60.9 2.5 1000\n");
    return t;
}

TEST(GasleakEstimate, LooksUpTheSoundPowerAndScales)
{
    QALGasleakProcessPrivate p;
    p.leakMode = 0;
    p.feed(smallTable(), 1.0f, 50.0f);
    EXPECT_NEAR(p.soundPower, 60.992, 1e-3);
    const float c10 = 0.1632966f;
    EXPECT_FLOAT_EQ(p.coefficient, c10);
    EXPECT_FLOAT_EQ(p.leak, c10 * 1.0f);
    EXPECT_EQ(p.lrq, 0.0f); // 60 x leak is below 10

    p.gasType = 10; // hydrogen: density 0.0899 over 1.2929
    p.feed(smallTable(), 1.0f, 50.0f);
    EXPECT_NEAR(p.leak, c10 * 0.0899 / 1.2929, 1e-7);
    p.gasType = 99; // not a gas code: no scaling
    p.feed(smallTable(), 1.0f, 50.0f);
    EXPECT_FLOAT_EQ(p.leak, c10);
}

TEST(GasleakEstimate, LrqThresholds)
{
    // Mode 0 at 2.5 m with rate r gives leak c r; choose r so that 60 leak
    // is exactly 10 and 1000.
    const float c = qalGasleakCoefficient(0, 25);
    struct Case { float perMinute, lrq; };
    for (const Case k : {Case{10.0f, 0.0f}, Case{1000.0f, 2.0f}, Case{9.0f, 0.0f}, Case{100.0f, 1.0f}}) {
        const float rate = k.perMinute / 60.0f / c;
        const auto t = QALGasleakTable::parse("60.9 2.5 " + std::to_string(rate));
        QALGasleakProcessPrivate p;
        p.feed(t, 2.5f, 60.92f - 10.0f * std::log10(static_cast<float>(4.0 * M_PI * 6.25)));
        ASSERT_GT(p.leak, 0.0f);
        EXPECT_NEAR(p.lrq, k.lrq, 1e-5) << k.perMinute;
    }
}

TEST(GasleakEstimate, MissesAndBadDistancesGiveZero)
{
    QALGasleakProcessPrivate p;
    p.feed(smallTable(), 1.0f, 50.0f);
    ASSERT_GT(p.leak, 0.0f);
    // Level 48 dB at 1 m: key 589 lies inside the row's levels but is absent.
    p.feed(smallTable(), 1.0f, 48.0f);
    EXPECT_EQ(p.leak, 0.0f);
    EXPECT_EQ(p.lrq, 0.0f);

    for (float d : {0.0f, -1.0f, NAN, INFINITY, 1e-30f}) {
        p.feed(smallTable(), 1.0f, 50.0f);
        ASSERT_GT(p.leak, 0.0f);
        p.feed(smallTable(), d, 50.0f);
        EXPECT_EQ(p.leak, 0.0f) << d;
        EXPECT_EQ(p.lrq, 0.0f) << d;
    }
    p.feed(smallTable(), 1.0f, NAN);
    EXPECT_EQ(p.leak, 0.0f);
    // A distance beyond the table is looked up at its largest distance.
    p.feed(smallTable(), 40.0f, 60.9f - 10.0f * std::log10(static_cast<float>(4.0 * M_PI * 1600)) + 0.05f);
    EXPECT_FLOAT_EQ(p.leak, qalGasleakCoefficient(100, 25) * 1000);
}

class GasleakShared : public ::testing::Test
{
protected:
    void SetUp() override { qalGasleakForgetSharedTable(); }
    void TearDown() override { qalGasleakForgetSharedTable(); }

    static int waitForTable(void* handle)
    {
        (void)testsupport::pollFor([handle] { return GasLeakGetTableEntryCount(handle) >= 0; });
        return GasLeakGetTableEntryCount(handle);
    }

    testsupport::TempDir dir;
};

TEST_F(GasleakShared, FirstEstimatorLoadsTheTableForAll)
{
    ASSERT_TRUE(testsupport::writeFile(dir.file("a.txt"), "60.9 1.0 1.0\n61.0 1.0 2.0\n"));
    ASSERT_TRUE(testsupport::writeFile(dir.file("b.txt"), "60.9 1.0 7.0\n"));
    void* first = CreateGasLeakHandle(dir.file("a.txt").toUtf8().constData());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GasLeakGetGasLeakMode(first), 100);
    EXPECT_EQ(waitForTable(first), 2);

    void* second = CreateGasLeakHandle(dir.file("b.txt").toUtf8().constData());
    GasLeakSetGasLeakMode(second, 6);
    EXPECT_EQ(GasLeakGetGasLeakMode(second), 6);
    GasLeakFeedData(second, 1.0f, 101.3f, 50.0f);
    EXPECT_FLOAT_EQ(GasLeakGetGetLeak(second), 1.4748513f * 1.0f);
    EXPECT_NEAR(GasLeakGetLRQ(second), std::log10(1.4748513 * 60) - 1, 1e-5);
    EXPECT_EQ(GasLeakGetGetLeak(first), 0.0f); // estimators keep their own results
    ReleaseGasLeakHandle(second);
    ReleaseGasLeakHandle(first);
    ReleaseGasLeakHandle(nullptr);
}

TEST_F(GasleakShared, MissingTableIsDetectableAndGivesZero)
{
    void* h = CreateGasLeakHandle(dir.file("missing.txt").toUtf8().constData());
    EXPECT_EQ(waitForTable(h), 0);
    GasLeakFeedData(h, 1.0f, 0.0f, 50.0f);
    EXPECT_EQ(GasLeakGetGetLeak(h), 0.0f);
    EXPECT_EQ(GasLeakGetLRQ(h), 0.0f);
    ReleaseGasLeakHandle(h);

    qalGasleakForgetSharedTable();
    void* n = CreateGasLeakHandle(nullptr);
    EXPECT_EQ(waitForTable(n), 0);
    ReleaseGasLeakHandle(n);
}

// Drives the loader's test hook: counts loads, makes them fail, or lets
// another estimator load between a constructor's check and its claim.
class GasleakHooked : public GasleakShared
{
protected:
    using P = QALGasleakProcessPrivate;
    enum class Failure { None, BadAlloc, NotAnException };
    struct NotAnException {};

    void SetUp() override
    {
        GasleakShared::SetUp();
        loads = 0;
        failure = Failure::None;
        loadFirst = false;
        earlier = nullptr;
        claimTogether = nullptr;
        loader = nullptr;
        ASSERT_TRUE(testsupport::writeFile(dir.file("a.txt"), "60.9 1.0 1.0\n61.0 1.0 2.0\n"));
        ASSERT_TRUE(testsupport::writeFile(dir.file("b.txt"), "60.9 1.0 7.0\n"));
        fileA = dir.file("a.txt").toUtf8().toStdString();
        fileB = dir.file("b.txt").toUtf8().toStdString();
        P::g_testHook.store(&hook);
    }
    void TearDown() override
    {
        GasleakShared::TearDown(); // waits for a running load
        P::g_testHook.store(nullptr);
        claimTogether = nullptr;
        ReleaseGasLeakHandle(earlier);
    }

    static void hook(P::TestPoint point)
    {
        if (point == P::TestLoading) {
            loader = QThread::currentThread();
            ++loads;
            if (failure == Failure::BadAlloc)
                throw std::bad_alloc();
            if (failure == Failure::NotAnException)
                throw NotAnException{};
        } else if (loadFirst.exchange(false)) {
            earlier = CreateGasLeakHandle(fileA.c_str());
            waitForTable(earlier);
        } else if (auto* together = claimTogether.load()) {
            together->arrive_and_wait();
        }
    }

    // Until no load runs, so that the count and the table are final.
    static void waitIdle()
    {
        (void)testsupport::pollFor([] { return !P::g_isIniting.load(); });
    }

    static inline std::atomic<int> loads{0};
    static inline std::atomic<Failure> failure{Failure::None};
    static inline std::atomic<bool> loadFirst{false};
    static inline void* earlier = nullptr;
    static inline std::atomic<std::barrier<>*> claimTogether{nullptr};
    static inline std::atomic<QThread*> loader{nullptr};
    static inline std::string fileA, fileB;
};

// An exception on the loading thread must neither end the process nor leave
// the load claimed for ever: the table is then empty, and a later load works.
TEST_F(GasleakHooked, FailureOnTheLoadingThreadEndsTheLoadEmpty)
{
    for (Failure f : {Failure::BadAlloc, Failure::NotAnException}) {
        failure = f;
        void* h = CreateGasLeakHandle(fileA.c_str());
        EXPECT_EQ(waitForTable(h), 0) << int(f);
        GasLeakFeedData(h, 1.0f, 101.3f, 50.0f);
        EXPECT_EQ(GasLeakGetGetLeak(h), 0.0f);
        ReleaseGasLeakHandle(h);
        waitIdle();
        ASSERT_FALSE(P::g_isIniting.load()) << "the failed load was never let go";
        qalGasleakForgetSharedTable();
    }
    failure = Failure::None;
    void* h = CreateGasLeakHandle(fileA.c_str());
    EXPECT_EQ(waitForTable(h), 2);
    ReleaseGasLeakHandle(h);
    EXPECT_EQ(loads, 3);
}

// A constructor that finds no table, then claims the load after another
// estimator's load has ended, must not load (and replace the table) again.
TEST_F(GasleakHooked, LoadEndingBeforeTheClaimIsNotRepeated)
{
    loadFirst = true;
    void* later = CreateGasLeakHandle(fileB.c_str());
    ASSERT_NE(earlier, nullptr) << "the hook did not run";
    waitIdle();
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(GasLeakGetTableEntryCount(later), 2) << "the table of the first estimator stays";
    ReleaseGasLeakHandle(later);
}

// Callers that all found no table claim the load at once: one loads.
TEST_F(GasleakHooked, ManyCallersAtOnceLoadOnce)
{
    constexpr int kCallers = 8;
    for (int round = 0; round < 10; ++round) {
        qalGasleakForgetSharedTable();
        loads = 0;
        loader = nullptr;
        std::barrier start(kCallers);
        std::barrier<> claim(kCallers);
        claimTogether = &claim;
        // The loading thread's object is deleted through the event queue of
        // the caller that started it, and these callers have no event loop:
        // they stay until it has ended, then run the deletion themselves.
        std::barrier loaderEnded(kCallers + 1);
        std::vector<void*> handles(kCallers, nullptr);
        std::vector<std::thread> callers;
        for (int i = 0; i < kCallers; ++i)
            callers.emplace_back([&, i] {
                start.arrive_and_wait();
                handles[size_t(i)] = CreateGasLeakHandle(i % 2 ? fileA.c_str() : fileB.c_str());
                loaderEnded.arrive_and_wait();
                QCoreApplication::sendPostedEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            });
        (void)testsupport::pollFor([] { return loader.load() != nullptr; });
        if (QThread* t = loader.load()) {
            EXPECT_TRUE(testsupport::waitForThread(*t));
        }
        loaderEnded.arrive_and_wait();
        for (std::thread& t : callers)
            t.join();
        claimTogether = nullptr;
        const int entries = waitForTable(handles[0]);
        EXPECT_TRUE(entries == 1 || entries == 2) << entries;
        EXPECT_EQ(loads, 1) << "round " << round;
        for (void* h : handles) {
            EXPECT_EQ(GasLeakGetTableEntryCount(h), entries);
            ReleaseGasLeakHandle(h);
        }
    }
}

// The application binds these by name: a spelling that drifts breaks it.
TEST(GasleakCoefficient, ExportedNames)
{
    void* lib = dlopen(QALDOAHANDLE_LIBRARY_FILE, RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name :
         {"CreateGasLeakHandle", "ReleaseGasLeakHandle", "GasLeakFeedData", "GasLeakGetLRQ", "GasLeakGetGetLeak",
          "GasLeakGetGasLeakMode", "GasLeakSetGasLeakMode", "GasLeakGetTableEntryCount"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    const std::pair<const char*, float> tables[] = {
        {"GASLEAK_MODE_INTERNAL_BUF", 2.8405192f}, {"GASLEAK_MODE_OPEN_BUF", 2.5231128f},
        {"GASLEAK_MODE_OPEN_MIN_BUF", 0.50868934f}, {"GASLEAK_MODE_CONNECT_BUF", 0.35489956f},
        {"GASLEAK_MODE_SCREW_BUF", 4.521f}};
    for (const auto& [name, first] : tables) {
        const auto* table = static_cast<const float*>(dlsym(lib, name));
        ASSERT_NE(table, nullptr) << name;
        EXPECT_EQ(table[0], first) << name;
    }
    dlclose(lib);
}

} // namespace
