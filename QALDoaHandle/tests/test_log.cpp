/*
 * Checks the library's log: the layout of a line, the name of the daily file, and which messages
 * go to that file or on to the application's handler. The fixture puts a capturing handler in
 * place, points the log at a temporary folder and then starts logging. Tests write messages and
 * compare today's file with what was captured. Handler, folder and filter rules belong to the
 * whole process, so they are put back afterwards.
 */
#include "QALDoaHandle/qal_doa_handle.h"
#include "QALDoaHandle/qaldoalog.h"
#include "qaldoalog_p.h"

#include "testsupport/temp_dir.h"

#include <QALDoa5/qaldoalogging.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QLoggingCategory>

namespace {

// Qt takes a plain function pointer with no context, so the list has to be static. It outlives
// each test, which is why SetUp clears it.
struct Captured {
    static inline QStringList messages;
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg) { messages << msg; }
};

class LibraryLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        Captured::messages.clear();
        m_previousFolder = logDirectory();
        // This must come before initLogging, which keeps the handler it finds as the one that gets
        // other categories' messages.
        m_before = qInstallMessageHandler(&Captured::handler);
        setLogFolder(m_dir.file("logs").toUtf8().constData());
        QLoggingCategory::setFilterRules(QStringLiteral("qaldoahandle.debug=true"));
        initLogging();
    }
    void TearDown() override
    {
        qInstallMessageHandler(m_before);
        InstallDoaMessageHandler(nullptr);
        setLogDirectory(m_previousFolder);
        // setFilterRules replaces the whole rule set, so the rule from SetUp goes too.
        QLoggingCategory::setFilterRules(QStringLiteral("qaldoahandle*.debug=false"));
    }
    QByteArray todaysLog() const
    {
        return testsupport::readFile(qaldoalog::fileFor(QDate::currentDate()));
    }

    testsupport::TempDir m_dir;
    QtMessageHandler m_before = nullptr;
    QString m_previousFolder;
};

TEST(LibraryLogFormat, LineLayout)
{
    // A fixed time lets whole lines be compared byte for byte, including the spelling "Flie" and
    // the CR LF ending. Only the last part of a path is kept: "a/b/c" gives "c".
    const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9));
    EXPECT_EQ(qaldoalog::formatLine(QtDebugMsg, "a/b/c", 7, "x", when),
              QByteArray("Debug:2024-05-06 07:08:09 Flie(c) Line(7) x\r\n"));
    EXPECT_EQ(qaldoalog::formatLine(QtWarningMsg, "plain.cpp", 120, "t", when),
              QByteArray("Warning:2024-05-06 07:08:09 Flie(plain.cpp) Line(120) t\r\n"));
    EXPECT_TRUE(qaldoalog::formatLine(QtCriticalMsg, "f", 1, "t", when).startsWith("Critical:"));
    EXPECT_TRUE(qaldoalog::formatLine(QtInfoMsg, "f", 1, "t", when).startsWith("Info:"));
    EXPECT_TRUE(qaldoalog::formatLine(QtFatalMsg, "f", 1, "t", when).startsWith("Fatal:"));
}

TEST(LibraryLogFormat, DailyFileName)
{
    // This test runs without the fixture, so it saves and restores the folder itself.
    const QString previous = logDirectory();
    setLogFolder("/some/where");
    EXPECT_EQ(qaldoalog::fileFor(QDate(2024, 5, 6)), QString("/some/where/log-2024-05-06.txt"));
    setLogFolder(nullptr);
    EXPECT_EQ(logDirectory(), QString("./log/"));
    setLogDirectory(previous);
}

TEST_F(LibraryLog, WritesOwnCategoryAndPassesOthersOn)
{
    EXPECT_TRUE(QDir(m_dir.file("logs")).exists());
    qCWarning(lcDoaHandle) << "library line";
    qWarning() << "application line";

    const QByteArray log = todaysLog();
    EXPECT_TRUE(log.contains("Warning:"));
    EXPECT_TRUE(log.contains("Flie(test_log.cpp)"));
    EXPECT_TRUE(log.contains("library line\r\n"));
    EXPECT_FALSE(log.contains("application line"));
    // Exactly one message: the library's own line went to the file and was not passed on.
    ASSERT_EQ(Captured::messages.size(), 1);
    EXPECT_TRUE(Captured::messages[0].contains("application line"));

    // A second start keeps the application's handler as the one passed to.
    initLogging();
    // Had the second start taken the library's own handler as the next one, this message would
    // never reach the application's.
    qWarning() << "again";
    EXPECT_EQ(Captured::messages.size(), 2);
}

TEST_F(LibraryLog, NumericLibraryMessagesAreWrittenLiterally)
{
    // The text must not be used as a format string, or "%d" would be replaced.
    QALMessage("/src/QALDoa5/qalfft.cpp", 42, "void f()").debug() << "50%d";
    const QByteArray log = todaysLog();
    EXPECT_TRUE(log.contains("Flie(qalfft.cpp) Line(42) 50%d")) << log.constData();
    EXPECT_TRUE(Captured::messages.isEmpty());
}

TEST_F(LibraryLog, LinesAreLostWhileTheFolderIsGone)
{
    ASSERT_TRUE(QDir(m_dir.file("logs")).removeRecursively());
    // Writing a line does not recreate the folder; only the next initLogging does.
    qCWarning(lcDoaHandle) << "lost";
    EXPECT_TRUE(todaysLog().isEmpty());
    initLogging();
    qCWarning(lcDoaHandle) << "kept";
    EXPECT_TRUE(todaysLog().contains("kept"));
}

} // namespace
