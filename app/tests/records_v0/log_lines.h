/*
 * Collects the logger's console lines in memory for tests to search, by redirecting the logger's
 * global sink and folder while the object lives and resetting both afterwards.
 */
#pragma once

#include "utils/qal_logger.h"

#include "testsupport/temp_dir.h"

#include <QStringList>

// The logger's console lines while the object lives (files go to a
// temporary folder).
class LogLines {
public:
    LogLines()
    {
        QALLoggerManager::setLogsDir(m_dir.path());
        QALLoggerManager::setConsoleSink([this](const QString& line) { m_lines << line; });
    }
    ~LogLines()
    {
        QALLoggerManager::setConsoleSink({});
        QALLoggerManager::setLogsDir(QString());
    }
    // The sink holds `this`, and a copy's destructor would switch off the capture of the first
    // object.
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    bool contains(const QString& text) const
    {
        for (const QString& l : m_lines)
            if (l.contains(text))
                return true;
        return false;
    }
    void clear() { m_lines.clear(); }
    const QStringList& lines() const { return m_lines; }

private:
    testsupport::TempDir m_dir;
    QStringList m_lines;
};
