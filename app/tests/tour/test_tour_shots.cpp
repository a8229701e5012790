// The tour's pictures are the test's own work: however long one takes to
// encode and write, the watchdog does not count it against the program, and
// the window's thread runs the program's loop meanwhile; a window the program
// holds around it still trips the watchdog.

#include "tour_support.h"

#include "testsupport/env_guard.h"
#include "testsupport/watchdog.h"

#include <QAbstractEventDispatcher>
#include <QLabel>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Short, so that a planted slow write outlasts it many times over.
constexpr const char* kShotsWatchdogMs = "1500";
constexpr std::chrono::milliseconds kSlowWrite{5000};
// Held by the program before and after the picture, each under the bound,
// together well over it.
constexpr int kProgramHoldMs = 1000;
// The child's exit when the picture was written while the window's thread
// never turned its loop: the save held it, whatever the watchdog saw.
constexpr int kNoTurnWhileSaving = 2;

// The program holds the window's thread without a turn of its loop.
void programHolds()
{
    for (int i = 0; i < kProgramHoldMs; ++i)
        testsupport::holdWindowThread(std::chrono::milliseconds(1));
}

// Runs in the child: a picture slow to write, between turns of the loop, and
// with `held`, the program holding the window before and after it.
[[noreturn]] void pictureSlowToWrite(bool held)
{
    std::unique_ptr<QLabel> label;
    {
        // The child's own start (its first window, the fonts it loads) is
        // the test's set-up, however long a busy machine makes it.
        const testsupport::WatchdogPause own;
        label = std::make_unique<QLabel>(QStringLiteral("a picture slow to write"));
        label->resize(320, 80);
        label->show();
    }
    tour::slowPictureWrites(kSlowWrite);
    // The program's holds count from a turn of the loop after that start:
    // the watchdog's own beat.
    const long long started = testsupport::watchdogClock().aliveAtMs.load();
    if (!tour::waitFor([&] { return testsupport::watchdogClock().aliveAtMs.load() != started; }))
        std::_Exit(1);
    // What the window's thread does while the picture is saved: turns of
    // its loop, where the program's timers, sockets and video run.
    int turnsWhileSaving = 0;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&] {
        if (tour::picturesBeingSaved() > 0)
            ++turnsWhileSaving;
    });
    if (held)
        programHolds();
    tour::shot(label.get(), QStringLiteral("watchdog_slow_picture"));
    if (held)
        programHolds();
    const bool written = tour::picturesWritten();
    std::fprintf(stderr, "the window's thread turned its loop %d times while the picture was saved\n",
                 turnsWhileSaving);
    std::fflush(stderr);
    std::_Exit(!written ? 1 : turnsWhileSaving == 0 ? kNoTurnWhileSaving : 0);
}

} // namespace

TEST(TourShots, APictureSlowToWriteIsNoHeldWindowWhileTheProgramsHoldIs)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    const testsupport::EnvGuard bound("TARVIK_TEST_WATCHDOG_MS", kShotsWatchdogMs);
    EXPECT_EXIT(pictureSlowToWrite(false), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(pictureSlowToWrite(true), ::testing::ExitedWithCode(3),
                ::testing::HasSubstr("[watchdog] FAILED: TourShots.APictureSlowToWriteIsNoHeldWindowWhileTheProgramsHoldIs"));
}
