#pragma once

#include "app/app_export.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>
#include <source_location>

enum class QALLogLevel { trace = 1000, debug = 2000, info = 3000, warning = 4000, error = 5000, fatal = 6000 };

struct QALLogEvent {
    QALLogLevel level = QALLogLevel::info;
    QStringList lines; // already coloured, one entry per printed line
};

// Appends events of level info and above to the file of the current day.
class APP_EXPORT FileOutput {
public:
    void output(const QALLogEvent& event);
    // Local date now as yyyyMMdd.
    QString currentDay() const;
    QString currentFilePath() const;

private:
    bool getDirectoryForLogRecord();

    std::unique_ptr<QFile> m_file;
    std::unique_ptr<QTextStream> m_sink;
};

// The application's logger: every event to the console, info and above to
// the daily file "yyyyMMdd.log" in the logs folder.
#if defined(__cpp_lib_source_location)
using QALSourceLocation = std::source_location;
#else
// clang before 15 over libstdc++ lacks std::source_location (the fuzz tree is
// built with it): the same fields from the builtins it has.
class QALSourceLocation {
public:
    static constexpr QALSourceLocation current(const char* file = __builtin_FILE(),
                                               const char* function = __builtin_FUNCTION(),
                                               unsigned line = __builtin_LINE()) noexcept
    {
        QALSourceLocation loc;
        loc.m_file = file;
        loc.m_function = function;
        loc.m_line = line;
        return loc;
    }
    constexpr const char* file_name() const noexcept { return m_file; }
    constexpr const char* function_name() const noexcept { return m_function; }
    constexpr unsigned line() const noexcept { return m_line; }
    constexpr unsigned column() const noexcept { return 0; }

private:
    const char* m_file = "";
    const char* m_function = "";
    unsigned m_line = 0;
};
#endif

class APP_EXPORT QALLoggerManager {
public:
    using Loc = QALSourceLocation;

    static void trace(const QString& text, const Loc& loc = Loc::current());
    static void debug(const QString& text, const Loc& loc = Loc::current());
    static void info(const QString& text, const Loc& loc = Loc::current());
    static void warning(const QString& text, const Loc& loc = Loc::current());
    static void error(const QString& text, const Loc& loc = Loc::current());
    static void log(QALLogLevel level, const QString& text, const Loc& loc = Loc::current());

    // Removes the logger's own daily files that are 31 days old or older.
    // Failures are logged; the call never throws.
    static void deleteLogsOfBeforeDays();

    // Folder of the daily files; defaults to defaultLogsDirPath().
    static QString logsDir();

    // Test hooks: clock, folder and console sink.
    static void setClock(std::function<QDateTime()> clock);
    static void setLogsDir(const QString& dir);
    static void setConsoleSink(std::function<void(const QString&)> sink);
    static QDateTime now();

    static QStringList formatEvent(QALLogLevel level, const QString& text, const Loc& loc);
};
