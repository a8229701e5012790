/*
 * Points the logger's global console sink and log folder at this object, and on destruction clears
 * both instead of restoring earlier values. Captures must therefore not overlap: the end of one
 * would silence the other.
 */
#pragma once

#include "utils/qal_logger.h"

#include "testsupport/temp_dir.h"

#include <QStringList>

// Collects the logger's console lines (and keeps its files in a temporary
// folder) for the life of the object.
class LogCapture {
public:
    LogCapture()
    {
        QALLoggerManager::setLogsDir(m_dir.path());
        QALLoggerManager::setConsoleSink([this](const QString& line) { m_lines << line; });
    }
    ~LogCapture()
    {
        // Cleared first, since the sink writes to m_lines through this.
        QALLoggerManager::setConsoleSink({});
        QALLoggerManager::setLogsDir(QString());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    int count(const QString& text) const
    {
        // Counts matching lines, not occurrences within a line.
        int n = 0;
        for (const QString& l : m_lines)
            if (l.contains(text))
                ++n;
        return n;
    }
    bool contains(const QString& text) const { return count(text) > 0; }
    bool empty() const { return m_lines.isEmpty(); }
    void clear() { m_lines.clear(); }
    const QStringList& lines() const { return m_lines; }

private:
    testsupport::TempDir m_dir;
    QStringList m_lines;
};
