// A check the tour skips inside a case that passes reaches the gate's list of
// skips: the case runs such a check in a child run of this program, with the
// child's own GoogleTest report, and reads that report back through the
// gate's reader (cmake/list_skips.cmake), not a hand-written copy of it.

#include "tour_support.h"

#include "testsupport/child_test.h"
#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// A child run of this program: a start of its own, under a sanitizer.
constexpr testsupport::WaitBound kChildRunBound = testsupport::buildBound().times(4);

constexpr const char* kChildTest = "TourSkipRecordChild.DISABLED_SkipsACheckItsSamplesLack";
const QString kSkippedWhat = QStringLiteral("no planted record in the samples");

struct ChildRun {
    int exitCode = -1;
    QString output;
};

ChildRun runToItsEnd(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ended = testsupport::waitFor([&] { return process.state() == QProcess::NotRunning; }, kChildRunBound);
    ChildRun r;
    r.output = QString::fromUtf8(process.readAll());
    if (ended && process.exitStatus() == QProcess::NormalExit)
        r.exitCode = process.exitCode();
    return r;
}

} // namespace

TEST(TourSkipRecord, ACheckSkippedInAPassingCaseIsListedByTheGate)
{
    testsupport::TempDir dir;
    const QString report = dir.file(QStringLiteral("child.xml"));
    QProcess child;
    child.setProcessEnvironment(testsupport::childTestEnvironment());
    const ChildRun ran = runToItsEnd(child, QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=") + QString::fromLatin1(kChildTest),
                         QStringLiteral("--gtest_also_run_disabled_tests"),
                         QStringLiteral("--gtest_output=xml:") + report});
    ASSERT_EQ(ran.exitCode, 0) << ran.output.toStdString();
    ASSERT_TRUE(ran.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << ran.output.toStdString();
    ASSERT_TRUE(QFile::exists(report)) << "the child wrote no report";

    // The gate's reader, on the child's report, with a list that allows the
    // skip: it names the check, and counts it.
    const QString allowed = dir.file(QStringLiteral("allowed.txt"));
    QFile list(allowed);
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("TourSkipRecordChild[.].* | the planted skip\n");
    list.close();
    QProcess reader;
    const ChildRun read = runToItsEnd(reader, QStringLiteral(TARVIK_CMAKE_COMMAND),
                         {QStringLiteral("-DRESULTS=") + report, QStringLiteral("-DALLOWED=") + allowed,
                          QStringLiteral("-P"), QStringLiteral(TARVIK_LIST_SKIPS)});
    EXPECT_EQ(read.exitCode, 0) << read.output.toStdString();
    EXPECT_TRUE(read.output.contains(QStringLiteral("SKIPPED ") + QString::fromLatin1(kChildTest) + QLatin1Char('/') +
                                     kSkippedWhat + QStringLiteral(" [child]: a check skipped in a case that ran")))
        << read.output.toStdString();
    EXPECT_TRUE(read.output.contains(QStringLiteral("1 skipped of the tests in 1 reports"))) << read.output.toStdString();
}

// Run only as the child of the case above: a tour check whose subject the
// samples lack skips, and the case passes.
TEST(TourSkipRecordChild, DISABLED_SkipsACheckItsSamplesLack)
{
    tour::skipped(kSkippedWhat);
}
