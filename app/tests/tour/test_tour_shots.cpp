// The tour's pictures are the test's own work: however long one takes to
// encode and write, the watchdog does not count it against the program, while
// a window the program holds around it still trips the watchdog.

#include "tour_support.h"

#include "testsupport/env_guard.h"

#include <QLabel>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

// Short, so that a planted slow write outlasts it many times over.
constexpr const char* kShotsWatchdogMs = "1500";
constexpr std::chrono::milliseconds kSlowWrite{5000};
// Held by the program before and after the picture, each under the bound,
// together well over it.
constexpr int kProgramHoldMs = 1000;

// The program holds the window's thread without a turn of its loop.
void programHolds()
{
    for (int i = 0; i < kProgramHoldMs; ++i)
        QThread::msleep(1);
}

// Runs in the child: a picture slow to write, between turns of the loop, and
// with `held`, the program holding the window before and after it.
[[noreturn]] void pictureSlowToWrite(bool held)
{
    QLabel label(QStringLiteral("a picture slow to write"));
    label.resize(320, 80);
    label.show();
    tour::slowPictureWrites(kSlowWrite);
    if (held)
        programHolds();
    tour::shot(&label, QStringLiteral("watchdog_slow_picture"));
    if (held)
        programHolds();
    const bool written = tour::picturesWritten();
    std::_Exit(written ? 0 : 1);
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
