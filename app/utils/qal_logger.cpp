#include "utils/qal_logger.h"

#include "utils/qal_constant.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <cstdio>
#include <mutex>

namespace {

struct LoggerState {
    // Worker threads may log too. Recursive: the file output reads the clock
    // and the folder while it holds the lock. A standard mutex, which the
    // thread checker sees (Qt's own is invisible to it).
    std::recursive_mutex mutex;
    FileOutput fileOutput;
    std::function<QDateTime()> clock;
    QString logsDir;
    std::function<void(const QString&)> consoleSink;
};

LoggerState& state()
{
    static LoggerState s;
    return s;
}

int levelColour(QALLogLevel level)
{
    switch (level) {
    case QALLogLevel::trace: return 232 + 12;
    case QALLogLevel::debug: return 120;
    case QALLogLevel::info: return 12;
    case QALLogLevel::warning: return 208;
    case QALLogLevel::error: return 196;
    case QALLogLevel::fatal: return 199;
    }
    return 12;
}

QString colourLine(const QString& line, int colour)
{
    return QStringLiteral("\x1b[38;5;%1m%2\x1b[0m").arg(colour).arg(line);
}

QString frameText(const QALSourceLocation& loc)
{
    return QStringLiteral("%1 (%2:%3)")
        .arg(QString::fromUtf8(loc.function_name()), QString::fromUtf8(loc.file_name()))
        .arg(loc.line());
}

void writeConsole(const QStringList& lines)
{
    auto& s = state();
    for (const QString& line : lines) {
        if (s.consoleSink) {
            s.consoleSink(line);
        } else {
            const QByteArray utf8 = line.toUtf8();
            std::fprintf(stderr, "%s\n", utf8.constData());
        }
    }
    if (!s.consoleSink)
        std::fflush(stderr);
}

// Stamps and names are read by programs and by the cleanup: always in Latin
// digits, whatever the system's locale (Qt 5 formats dates in it).
QString stampText(const QDateTime& t, const QString& format) { return QLocale::c().toString(t, format); }

// The logger's own file names: yyyyMMdd.log, and the dashed yyyy-MM-dd.log.
// Names an earlier version wrote in the system's digits count too.
QDate logFileDate(const QString& fileName)
{
    QString latin = fileName;
    for (QChar& ch : latin)
        if (ch.isDigit())
            ch = QLatin1Char(char('0' + ch.digitValue()));
    static const QRegularExpression re(QStringLiteral("^([0-9]{4})(-?)([0-9]{2})\\2([0-9]{2})\\.log$"));
    const auto m = re.match(latin);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
}

} // namespace

QString FileOutput::currentDay() const
{
    return stampText(QALLoggerManager::now(), QStringLiteral("yyyyMMdd"));
}

QString FileOutput::currentFilePath() const
{
    return QALLoggerManager::logsDir() + "/" + currentDay() + ".log";
}

bool FileOutput::getDirectoryForLogRecord()
{
    const QString path = currentFilePath();
    if (m_sink && m_file && m_file->fileName() == path && QFileInfo::exists(path))
        return true;
    if (m_sink) {
        m_sink->flush();
        m_sink.reset();
    }
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_file = std::move(file);
    m_sink = std::make_unique<QTextStream>(m_file.get());
    m_sink->setCodec("UTF-8");
    return true;
}

void FileOutput::output(const QALLogEvent& event)
{
    if (static_cast<int>(event.level) < static_cast<int>(QALLogLevel::info))
        return;
    if (!getDirectoryForLogRecord())
        return; // the next event tries again
    *m_sink << event.lines.join('\n') << '\n';
    m_sink->flush();
}

QStringList QALLoggerManager::formatEvent(QALLogLevel level, const QString& text, const Loc& loc)
{
    const int colour = levelColour(level);
    QStringList lines;
    lines << colourLine(QStringLiteral("#1   ") + frameText(loc), colour);
    lines << colourLine(stampText(now(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), colour);
    const QStringList messageLines = text.split('\n');
    for (const QString& l : messageLines)
        lines << colourLine(l, colour);
    return lines;
}

void QALLoggerManager::log(QALLogLevel level, const QString& text, const Loc& loc)
{
    // Set while this thread holds the lock: an event raised from inside the
    // output (a Qt warning through the message handler, a clock, a sink)
    // must not wait for the lock it already holds. It goes to the console
    // only, since the file may be half way through a write.
    static thread_local bool insideOutput = false;
    QALLogEvent event{level, formatEvent(level, text, loc)};
    if (insideOutput) {
        writeConsole(event.lines);
        return;
    }
    auto& s = state();
    std::lock_guard lock(s.mutex);
    struct Inside {
        Inside() { insideOutput = true; }
        ~Inside() { insideOutput = false; }
    } inside;
    s.fileOutput.output(event);
    writeConsole(event.lines);
}

void QALLoggerManager::trace(const QString& t, const Loc& l) { log(QALLogLevel::trace, t, l); }
void QALLoggerManager::debug(const QString& t, const Loc& l) { log(QALLogLevel::debug, t, l); }
void QALLoggerManager::info(const QString& t, const Loc& l) { log(QALLogLevel::info, t, l); }
void QALLoggerManager::warning(const QString& t, const Loc& l) { log(QALLogLevel::warning, t, l); }
void QALLoggerManager::error(const QString& t, const Loc& l) { log(QALLogLevel::error, t, l); }

QString QALLoggerManager::logsDir()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.logsDir.isEmpty() ? defaultLogsDirPath() : s.logsDir;
}

void QALLoggerManager::setClock(std::function<QDateTime()> clock)
{
    std::lock_guard lock(state().mutex);
    state().clock = std::move(clock);
}

void QALLoggerManager::setLogsDir(const QString& dir)
{
    std::lock_guard lock(state().mutex);
    state().logsDir = dir;
}

void QALLoggerManager::setConsoleSink(std::function<void(const QString&)> sink)
{
    std::lock_guard lock(state().mutex);
    state().consoleSink = std::move(sink);
}

QDateTime QALLoggerManager::now()
{
    // A copy taken under the lock: another thread may set the clock meanwhile.
    std::function<QDateTime()> clock;
    {
        std::lock_guard lock(state().mutex);
        clock = state().clock;
    }
    return clock ? clock() : QDateTime::currentDateTime();
}

void QALLoggerManager::deleteLogsOfBeforeDays()
{
    const QString dir = logsDir();
    if (!QDir().mkpath(dir)) {
        error(QStringLiteral("清理日志失败, 无法创建目录 ") + dir);
        return;
    }
    const QDateTime current = now();
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        const QDate date = logFileDate(entry.fileName());
        if (!date.isValid())
            continue;
        const QDateTime logDate(date, QTime(0, 0));
        const qint64 age = logDate.msecsTo(current) / (24LL * 3600 * 1000);
        if (age < 31)
            continue;
        info(QStringLiteral("deleteLogsOfBeforeDays logDate:%1, currentDate:%2, difference:%3 回收文件:%4")
                 .arg(stampText(logDate, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                      stampText(current, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")))
                 .arg(age)
                 .arg(entry.filePath()));
        if (!QFile::remove(entry.filePath()))
            error(QStringLiteral("删除日志文件失败 ") + entry.filePath());
    }
}
