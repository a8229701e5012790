// Under a system locale with digits of its own (Arabic: the program then
// speaks English), the log's stamps and file names stay in Latin digits, the
// cleanup still finds old logs, and the report's time fields are written in
// the program's language. Qt reads the system locale once per process, so
// the checks run in a child started with that locale.

#include "cfg/qal_config.h"
#include "pages/workpage/report/card/qal_report_card_logic.h"
#include "pages/workpage/report/card/qal_report_valve_card.h"
#include "pdf/qal_word.h"
#include "qal_start_up.h"
#include "utils/qal_language_type.h"
#include "utils/qal_logger.h"

#include "testsupport/child_test.h"
#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A child run of this program: a start of its own, under a sanitizer.
constexpr testsupport::WaitBound kChildRunBound = testsupport::buildBound().times(4);

constexpr const char* kChildTest = "LatinDatesChild.DISABLED_UnderAnArabicSystemLocale";

bool latinDigitsOnly(const QString& text)
{
    for (QChar ch : text)
        if (ch.isDigit() && (ch < QLatin1Char('0') || ch > QLatin1Char('9')))
            return false;
    return true;
}

} // namespace

TEST(LatinDates, UnderAnArabicSystemLocale)
{
    QProcessEnvironment env = testsupport::childTestEnvironment();
    for (const char* name : {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_MESSAGES", "LANGUAGE"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LANG"), QStringLiteral("ar_AE.UTF-8"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + QString::fromLatin1(kChildTest),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    // The child's run takes a while under a sanitizer: the window's thread turns meanwhile.
    ASSERT_TRUE(testsupport::waitFor([&] { return child.state() == QProcess::NotRunning; },
                                     kChildRunBound));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

TEST(LatinDatesChild, DISABLED_UnderAnArabicSystemLocale)
{
    ASSERT_NE(QLocale::system().zeroDigit(), QLatin1Char('0')) << "the system locale has Latin digits: nothing to check";
    QALStartUp::applyLanguage();
    ASSERT_EQ(QALConfig::runningLanguageType().get(), QALLanguageType::englishUS);

    // The report's time fields.
    const QString reportTime = QALConfig::reportDateStr().get();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$"))
                    .match(reportTime)
                    .hasMatch())
        << reportTime.toStdString();
    const QString stored = QStringLiteral("2026-12-15 09:08:07");
    EXPECT_EQ(qal_card::testTimeText(stored).toStdString(), stored.toStdString());
    EXPECT_EQ(QALReportValveCard::formatTime(QStringLiteral("2026-12-15T09:08:07")).toStdString(),
              stored.toStdString());
    EXPECT_EQ(QALWord::formatTestTime(stored).toStdString(), stored.toStdString());

    // The log: a file named by eight Latin digits, a stamp in them, and the
    // cleanup finding old files, those an earlier version named in the
    // system's digits too.
    testsupport::TempDir dir;
    const QString logs = dir.path() + QStringLiteral("/logs");
    QALLoggerManager::setLogsDir(logs);
    QStringList console;
    QALLoggerManager::setConsoleSink([&](const QString& line) { console << line; });
    QALLoggerManager::setClock([] { return QDateTime(QDate(2026, 12, 15), QTime(9, 8, 7, 6)); });
    QALLoggerManager::info(QStringLiteral("hello"));
    const QString old = QStringLiteral("20261101.log");
    const QString oldInArabicDigits = QString::fromUtf8("٢٠٢٦١١٠١.log");
    for (const QString& name : {old, oldInArabicDigits}) {
        QFile f(logs + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QALLoggerManager::deleteLogsOfBeforeDays();
    const QStringList files = QDir(logs).entryList(QDir::Files);
    QALLoggerManager::setConsoleSink({});
    QALLoggerManager::setLogsDir({});
    QALLoggerManager::setClock({});

    EXPECT_EQ(files.join(' ').toStdString(), "20261215.log");
    EXPECT_TRUE(console.join('\n').contains(QStringLiteral("2026-12-15 09:08:07.006"))) << console.join('\n').toStdString();
    // Every line but the one naming the old file by its name.
    for (const QString& line : console) {
        if (!line.contains(oldInArabicDigits)) {
            EXPECT_TRUE(latinDigitsOnly(line)) << line.toStdString();
        }
    }
}
