#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QLoggingCategory>
#include <QString>

// Category of every message the library writes; only this category (and the
// numeric library's messages routed into it) goes to the library's file.
Q_DECLARE_LOGGING_CATEGORY(lcDoaHandle)

namespace qaldoalog {

// One finished log line, CR LF included.
QByteArray formatLine(QtMsgType type, const char* file, int line, const QString& msg, const QDateTime& when);
// Absolute path of the day's file in the current log folder.
QString fileFor(const QDate& day);

} // namespace qaldoalog
