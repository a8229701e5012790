// Writing samples is a test's own work: on the window's thread the watchdog
// does not count it, however long a busy machine makes it; on a thread of its
// own it excuses nothing, so a window held meanwhile still trips the watchdog.

#include "samplegen/sample_gen.h"
#include "testsupport/env_guard.h"
#include "testsupport/temp_dir.h"
#include "testsupport/test_pace.h"


#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

constexpr const char* kWatchdogMs = "500";
// Four bounds: a pause that did not hold would be seen.
constexpr std::chrono::milliseconds kWriting{2000};

// Video samples, one after another, until `kWriting` has passed.
bool writeSamplesFor(const QString& folder)
{
    testsupport::Stopwatch clock;
    clock.start();
    samplegen::SecondGenerationSpec spec;
    spec.media = samplegen::Media::video;
    for (int n = 0; clock.took() < kWriting; ++n) {
        spec.fileName = QStringLiteral("VID_%1").arg(n);
        if (samplegen::writeSecondGeneration(folder, spec).isEmpty())
            return false;
    }
    return true;
}

// Runs in the child: the samples written on the window's thread itself, or
// on a thread of their own while the window's thread waits for it unturned.
[[noreturn]] void writeSamples(bool aside)
{
    bool written = false;
    {
        testsupport::TempDir dir;
        if (aside) {
            std::thread writer([&] { written = writeSamplesFor(dir.file("samples")); });
            writer.join();
        } else {
            written = writeSamplesFor(dir.file("samples"));
        }
    }
    std::_Exit(written ? 0 : 1);
}

} // namespace

TEST(SampleWriting, IsNoHeldWindowOnTheWindowsThreadAndExcusesNoHoldAside)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    const testsupport::EnvGuard bound("TARVIK_TEST_WATCHDOG_MS", kWatchdogMs);
    EXPECT_EXIT(writeSamples(false), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(writeSamples(true), ::testing::ExitedWithCode(3),
                ::testing::HasSubstr("[watchdog] FAILED: SampleWriting.IsNoHeldWindowOnTheWindowsThreadAndExcusesNoHoldAside"));
}
