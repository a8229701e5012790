// The first video on a new account: the media system's first start (the
// plugin scan that builds GStreamer's registry) runs off the window's thread.

#include "sample_file.h"
#include "samplegen/sample_gen.h"
#include "testsupport/child_test.h"
#include "testsupport/loop_gap.h"
#include "testsupport/qt_wait.h"
#include "utils/videoPlayer/qal_media_backend.h"

#include <QCoreApplication>
#include "testsupport/test_pace.h"
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

namespace {

// A child run of this program: a start of its own, and a scan of every
// plugin on a new registry (seconds on a slow machine).
constexpr testsupport::WaitBound kMediaChildBound = testsupport::buildBound().times(4);
// The scan of every plugin, on the media thread, before the clip opens.
constexpr testsupport::WaitBound kFirstOpenBound = testsupport::buildBound().times(2);

// What the window's thread may be held for by the first video card: the
// video sink's own patience with that thread is a second.
constexpr qint64 kFirstCardHoldMs = testsupport::heldLoopBoundMs(1000);
// A hold short enough to be the pipeline's own start, not a plugin scan.
constexpr qint64 kPipelineStartMs = testsupport::heldLoopBoundMs(250);

constexpr const char* kMediaStartChild = "MediaStartChild.DISABLED_TheFirstVideoOnANewAccount";

} // namespace

// Run with GStreamer's registry pointed into an empty folder, as on a new
// account, in a process of its own: nothing in it has started GStreamer.
TEST(MediaStart, TheFirstVideoOnANewAccountDoesNotHoldTheWindow)
{
    QTemporaryDir registry;
    ASSERT_TRUE(registry.isValid());
    QProcessEnvironment env = testsupport::childTestEnvironment();
    env.insert(QStringLiteral("GST_REGISTRY"), registry.filePath(QStringLiteral("registry.bin")));
    env.insert(QStringLiteral("GST_REGISTRY_1_0"), registry.filePath(QStringLiteral("registry.bin")));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + QString::fromLatin1(kMediaStartChild),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(testsupport::waitFor([&] { return child.state() == QProcess::NotRunning; }, kMediaChildBound));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

TEST(MediaStartChild, DISABLED_TheFirstVideoOnANewAccount)
{
    const QString registry = QString::fromLocal8Bit(qgetenv("GST_REGISTRY"));
    ASSERT_FALSE(registry.isEmpty());
    ASSERT_FALSE(QFileInfo::exists(registry)) << "not a new account";
    QTemporaryDir dir;
    const QString mp4 = dir.filePath(QStringLiteral("F.mp4"));
    ASSERT_TRUE(testsupport::aside([&] { return writeSample(mp4, samplegen::mp4Video(1.0, 160, 90)); }));

    testsupport::LoopGapMonitor gaps;
    testsupport::Stopwatch firstOpen;
    firstOpen.start();
    std::unique_ptr<QALVideoBackend> video = QALMediaBackends::createVideo(mp4);
    std::optional<std::optional<QALMediaError>> opened;
    video->initialize([&](std::optional<QALMediaError> error) { opened = error; });
    ASSERT_TRUE(testsupport::waitFor([&] { return opened.has_value(); }, kFirstOpenBound));
    ASSERT_FALSE(opened->has_value()) << (*opened)->code.toStdString() << ": " << (*opened)->message.toStdString();
    const qint64 firstOpenMs = firstOpen.ms();
    const qint64 heldMs = gaps.largestGapMs();
    std::optional<bool> shown;
    video->prepareFrame(QALTimeSpan(0), int(testsupport::buildBoundMs(5000)), [&](bool ok) { shown = ok; });
    ASSERT_TRUE(testsupport::waitFor([&] { return shown.has_value(); }));
    EXPECT_TRUE(*shown);
    // The scan of a new registry takes most of the first open, however fast
    // the machine: the window's thread turns through it.
    EXPECT_TRUE(heldMs < kFirstCardHoldMs && (heldMs < kPipelineStartMs || heldMs * 2 < firstOpenMs))
        << "the window's thread was held " << heldMs << " ms of the first open's " << firstOpenMs << " ms";
    EXPECT_TRUE(QFileInfo::exists(registry)) << "the media system did not build its registry";
}
