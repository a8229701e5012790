/*
 * Writes the library's log messages to one text file per day and passes other messages to the
 * handler installed before. initMessage hooks qtMessage into Qt and doaMessage into the numeric
 * library; doaMessage reissues its text under the library's category, so both paths end in
 * qtMessage. One mutex guards the folder name and the file writes.
 */
#include "QALDoaHandle/qaldoalog.h"

#include "qaldoalog_p.h"

#include <QALDoa5/qaldoalogging.h>

#include <QDir>
#include <QFile>
#include <QMessageLogger>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cstring>

Q_LOGGING_CATEGORY(lcDoaHandle, "qaldoahandle")

namespace {

std::atomic<QtMessageHandler> g_previous{nullptr};

QMutex& logMutex()
{
    static QMutex mutex;
    return mutex;
}

QString& folderStorage()
{
    static QString folder = QStringLiteral("./log/");
    return folder;
}

const char* levelWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "Debug:";
    case QtWarningMsg: return "Warning:";
    case QtCriticalMsg: return "Critical:";
    case QtFatalMsg: return "Fatal:";
    case QtInfoMsg: return "Info:";
    }
    return "";
}

} // namespace

namespace qaldoalog {

QByteArray formatLine(QtMsgType type, const char* file, int line, const QString& msg, const QDateTime& when)
{
    QByteArray name = file ? QByteArray(file) : QByteArray();
    const int slash = name.lastIndexOf('/');
    if (slash >= 0)
        name = name.mid(slash + 1);
    QByteArray out;
    out.reserve(64 + msg.size());
    out += levelWord(type);
    out += when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")).toLatin1();
    out += "Flie(" + name + ") Line(" + QByteArray::number(line) + ")";
    out += ' ';
    out += msg.toUtf8();
    out += "\r\n";
    return out;
}

QString fileFor(const QDate& day)
{
    QMutexLocker lock(&logMutex());
    return QDir(folderStorage()).filePath(QStringLiteral("log-") + day.toString(QStringLiteral("yyyy-MM-dd"))
                                          + QStringLiteral(".txt"));
}

} // namespace qaldoalog

// Does not create the folder. initMessage does, so set it before that call or make sure it exists.
void setLogDirectory(const QString& folder)
{
    QMutexLocker lock(&logMutex());
    folderStorage() = folder.isEmpty() ? QStringLiteral("./log/") : folder;
}

QString logDirectory()
{
    QMutexLocker lock(&logMutex());
    return folderStorage();
}

void qtMessage(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    // The library's category and its sub-categories ("qaldoahandle.frames").
    const char* category = context.category;
    // The character after the twelve compared must end the name or be a dot, so "qaldoahandler"
    // does not match.
    const bool ours = category && std::strncmp(category, "qaldoahandle", 12) == 0
                      && (category[12] == '\0' || category[12] == '.');
    if (!ours) {
        // Not the library's message: the application keeps its own handling.
        if (QtMessageHandler previous = g_previous.load())
            previous(type, context, msg);
        return;
    }
    // One time serves both the text and the file name, so they agree at midnight. fileFor locks
    // the non-recursive mutex itself and must be called before the lock below.
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray line = qaldoalog::formatLine(type, context.file, context.line, msg, now);
    const QString path = qaldoalog::fileFor(now.date());
    QMutexLocker lock(&logMutex());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.write(line);
        file.flush();
        file.close();
    }
}

void doaMessage(const char* file, int line, const char* function, const char* text)
{
    // The "%s" keeps percent signs in text from being read as format codes.
    QMessageLogger(file, line, function, lcDoaHandle().categoryName()).debug(lcDoaHandle(), "%s", text ? text : "");
}

void initMessage()
{
    QDir().mkpath(logDirectory());
    InstallDoaMessageHandler(&doaMessage);
    // Storing qtMessage as its own previous handler would make it call itself without end for
    // other categories.
    const QtMessageHandler previous = qInstallMessageHandler(&qtMessage);
    // A repeated call gets our own handler back; keep the one from before.
    if (previous != &qtMessage)
        g_previous.store(previous);
}
