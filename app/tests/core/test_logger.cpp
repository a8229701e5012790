#include "utils/qal_error_guard.h"
#include "utils/qal_logger.h"

#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

namespace {

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QALLoggerManager::setLogsDir(dir.path() + "/logs");
        QALLoggerManager::setConsoleSink([this](const QString& line) { console << line; });
        setNow(QDateTime(QDate(2024, 12, 13), QTime(10, 0)));
    }
    void TearDown() override
    {
        QALLoggerManager::setLogsDir({});
        QALLoggerManager::setConsoleSink({});
        QALLoggerManager::setClock({});
    }
    void setNow(const QDateTime& t)
    {
        now = t;
        QALLoggerManager::setClock([this] { return now; });
    }
    QString logFile(const QString& name) const { return dir.path() + "/logs/" + name; }

    testsupport::TempDir dir;
    QStringList console;
    QDateTime now;
};

TEST_F(LoggerTest, EventLinesAreColouredPerLevel)
{
    const QStringList lines =
        QALLoggerManager::formatEvent(QALLogLevel::warning, "a\nb", QALLoggerManager::Loc::current());
    ASSERT_EQ(lines.size(), 4); // call site, time, two message lines
    EXPECT_TRUE(lines[0].startsWith("\x1b[38;5;208m#1   "));
    EXPECT_EQ(lines[1], "\x1b[38;5;208m2024-12-13 10:00:00.000\x1b[0m");
    EXPECT_EQ(lines[2], "\x1b[38;5;208ma\x1b[0m");
    EXPECT_EQ(lines[3], "\x1b[38;5;208mb\x1b[0m");
}

TEST_F(LoggerTest, DebugGoesToConsoleOnlyInfoToBoth)
{
    QALLoggerManager::debug("only console");
    EXPECT_EQ(console.size(), 3);
    EXPECT_FALSE(QFile::exists(logFile("20241213.log")));

    QALLoggerManager::info("both");
    EXPECT_EQ(console.size(), 6);
    const QByteArray content = testsupport::readFile(logFile("20241213.log"));
    EXPECT_TRUE(content.contains("both"));
    EXPECT_FALSE(content.contains("only console"));
    EXPECT_TRUE(content.endsWith("\x1b[0m\n"));
}

TEST_F(LoggerTest, NewDayAndDeletedFileGetNewFiles)
{
    setNow(QDateTime(QDate(2024, 12, 13), QTime(23, 59, 59)));
    QALLoggerManager::info("before midnight");
    setNow(QDateTime(QDate(2024, 12, 14), QTime(0, 0, 1)));
    QALLoggerManager::warning("after midnight");
    EXPECT_FALSE(testsupport::readFile(logFile("20241213.log")).contains("after midnight"));
    EXPECT_TRUE(testsupport::readFile(logFile("20241214.log")).contains("after midnight"));

    QFile::remove(logFile("20241214.log"));
    QALLoggerManager::error("recreated");
    EXPECT_TRUE(testsupport::readFile(logFile("20241214.log")).contains("recreated"));
}

TEST_F(LoggerTest, CleanUpRemovesOnlyOwnFilesOf31DaysOrMore)
{
    const QStringList files{"20241112.log", "20241113.log", "2024-11-01.log", "notes.txt", "x.log.log",
                            "20240101"};
    for (const QString& f : files)
        ASSERT_TRUE(testsupport::writeFile(logFile(f), "x"));
    QDir().mkpath(logFile("20230101.log")); // a folder named like a log stays

    QALLoggerManager::deleteLogsOfBeforeDays();

    EXPECT_FALSE(QFile::exists(logFile("20241112.log")));   // 31 days
    EXPECT_TRUE(QFile::exists(logFile("20241113.log")));    // 30 days
    EXPECT_FALSE(QFile::exists(logFile("2024-11-01.log"))); // dashed form counts
    EXPECT_TRUE(QFile::exists(logFile("notes.txt")));
    EXPECT_TRUE(QFile::exists(logFile("x.log.log")));
    EXPECT_TRUE(QFile::exists(logFile("20240101")));
    EXPECT_TRUE(QDir(logFile("20230101.log")).exists());
    EXPECT_EQ(console.filter("deleteLogsOfBeforeDays logDate:").size(), 2);
}

} // namespace

// A Qt warning raised while the logger writes its file comes back through the
// message handler: it must reach the console, not wait for the logger's own lock.
TEST_F(LoggerTest, WarningRaisedInsideTheFileOutputDoesNotDeadlock)
{
    QALErrorGuard::install();
    int clockCalls = 0;
    // The first reading stamps the event, the second names the day's file.
    QALLoggerManager::setClock([&] {
        if (++clockCalls == 2)
            qWarning("raised inside the file output");
        return now;
    });
    auto done = std::async(std::launch::async, [] { QALLoggerManager::info("outer event"); });
    if (!testsupport::waitFor([&] { return testsupport::isReady(done); })) {
        ADD_FAILURE() << "the logger deadlocked";
        std::abort(); // the stuck worker cannot be joined
    }
    EXPECT_TRUE(console.join('\n').contains("raised inside the file output"));
    EXPECT_TRUE(testsupport::readFile(logFile("20241213.log")).contains("outer event"));
}

// Threads log while the clock and the folder are set on another: every reading
// of them takes the lock that setting them takes (the thread checker's case).
TEST_F(LoggerTest, ClockAndFolderSetWhileAnotherThreadLogs)
{
    std::atomic<int> written{0};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop) {
            QALLoggerManager::info("tick");
            ++written;
        }
    });
    for (int i = 0; i < 50 || written < 50; ++i) {
        const QDateTime at = QDateTime(QDate(2024, 12, 13), QTime(10, 0)).addSecs(i);
        QALLoggerManager::setClock([at] { return at; });
        QALLoggerManager::setLogsDir(dir.path() + (i % 2 ? "/logs" : "/logs2"));
    }
    stop = true;
    writer.join();
    EXPECT_GE(written, 50);
}

// Tests run with a data folder of their own: the logger's default folder
// never lies in the user's real one.
TEST(LoggerFolder, DefaultFolderIsTheTestsOwn)
{
    EXPECT_TRUE(QALLoggerManager::logsDir().startsWith(QDir::tempPath() + "/")) << QALLoggerManager::logsDir().toStdString();
    EXPECT_FALSE(QALLoggerManager::logsDir().startsWith(QDir::homePath() + "/")) << QALLoggerManager::logsDir().toStdString();
}
