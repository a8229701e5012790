#pragma once

#include "app/app_export.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QALSafeFile;
class QObject;

// Lands a checked file off the window's thread: the sync of a large file
// takes seconds on a slow drive. The outcome comes back queued on the thread
// of `context` (the application when null), never after the context is gone;
// the file lands (or is removed) all the same.
class APP_EXPORT QALSafeCommit {
public:
    QALSafeCommit() = delete;

    // file->commit() on a pooled thread; then done(ok), with the file's
    // errorString() telling why it failed.
    static void commit(std::shared_ptr<QALSafeFile> file, QObject* context, std::function<void(bool ok)> done);
    // QALSafeFile::save(target, bytes) on a pooled thread; then done(ok, why).
    static void save(const QString& target, QByteArray bytes, QObject* context,
                     std::function<void(bool ok, const QString& why)> done);
    // The same with the bytes made by `make` on that thread first.
    static void save(const QString& target, std::function<QByteArray()> make, QObject* context,
                     std::function<void(bool ok, const QString& why)> done);
};
