#include "testsupport/env_guard.h"
#include "testsupport/loop_gap.h"
#include "testsupport/test_pace.h"

#include <QtGlobal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Holds the window's thread without ever giving its event loop a turn; it
// sleeps, so that its stack ends in the sleep.
[[noreturn]] void holdTheWindowsThread()
{
    for (int i = 0; i < 120000; ++i)
        testsupport::holdWindowThread(std::chrono::milliseconds(1));
    std::_Exit(0);
}

} // namespace

// The test programs' main watches the window's thread: a test that holds it
// fails within the bound, naming itself and showing where that thread stands.
// The held test runs in a child process of its own (a fresh run of this
// program), so that its failure is the child's, checked here.
TEST(GuiTestWatchdog, AHeldWindowFailsFastNamingTheTestWithTheThreadsStack)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    const testsupport::EnvGuard bound("TARVIK_TEST_WATCHDOG_MS", "1000");
    using ::testing::HasSubstr;
    const ::testing::Matcher<const std::string&> told = ::testing::AllOf(
        HasSubstr("[watchdog] FAILED: GuiTestWatchdog.AHeldWindowFailsFastNamingTheTestWithTheThreadsStack"),
        HasSubstr("(bound 1000 ms, TARVIK_TEST_WATCHDOG_MS)"),
        HasSubstr("[watchdog] stack of the window's thread:"), HasSubstr("nanosleep"),
        HasSubstr("[watchdog] end of the stack"));
    EXPECT_EXIT(holdTheWindowsThread(), ::testing::ExitedWithCode(3), told);
}

// Where a run sets no bound, the watchdog's follows the build: the plain
// bound times what the build's checker costs a legitimate load on the test's
// own thread.
TEST(GuiTestWatchdog, TheBoundFollowsTheBuild)
{
#if defined(TARVIK_ASAN_BUILD)
    constexpr qint64 slowdown = 2;
#elif defined(TARVIK_TSAN_BUILD)
    constexpr qint64 slowdown = 6;
#else
    constexpr qint64 slowdown = 1;
#endif
    EXPECT_EQ(testsupport::watchdogBoundMs(), 20000 * slowdown);
    // A run's own bound holds; busy processors stretch the build's, never
    // shorten it.
    const struct {
        QByteArray boundMs, stretchPercent;
        qint64 expected;
    } runs[] = {
        {"", "", 20000 * slowdown},     {"1500", "300", 1500},           {"0", "300", 0},
        {"", "300", 60000 * slowdown},  {"", "50", 20000 * slowdown},    {"junk", "x", 20000 * slowdown},
        {"-5", "200", 40000 * slowdown},
    };
    for (const auto& run : runs)
        EXPECT_EQ(testsupport::runWatchdogBoundMs(run.boundMs, run.stretchPercent), run.expected)
            << run.boundMs.constData() << " / " << run.stretchPercent.constData();
    // A held-loop bound of a test follows the thread checker's cost alike.
#if defined(TARVIK_TSAN_BUILD)
    EXPECT_EQ(testsupport::heldLoopBoundMs(200), 1200);
#else
    EXPECT_EQ(testsupport::heldLoopBoundMs(200), 200);
#endif
}
