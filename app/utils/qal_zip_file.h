#pragma once

#include "app/app_export.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// Bounds on what one archive may hold, so that a hostile archive (a "zip
// bomb") fails cleanly instead of filling the disk. Packing applies the same
// bounds, so that the application never writes an archive it would refuse.
struct QALZipLimits {
    qint64 maxTotalBytes = qint64(8) << 30;
    qint64 maxEntries = 10000;
};

// Unpacks measurement archives into the work directory and packs such a
// folder back into an archive beside it. unZipFile and zipFile touch only
// their arguments and the file system, so they may run on a worker thread;
// every failure is logged and gives false, nothing is thrown.
class APP_EXPORT QALZipFile {
public:
    // [archive, target]: unpacks "ABC.qdat" into target/ABC. An earlier
    // folder of that name is replaced only when the target is, or lies
    // inside, a folder the application owns (its work directory); anywhere
    // else the unpack is refused and the folder kept. Entries that would leave the folder
    // (absolute, "..", backslash forms) and link entries are skipped. On
    // failure the folder is removed again.
    static bool unZipFile(const QStringList& archiveAndTarget, const QALZipLimits& limits = {});

    // [folder, extension]: packs the folder's content (hidden files included,
    // links not followed, entries sorted by name, files stored uncompressed)
    // into folder + extension. The archive is written beside the target and
    // replaces it only when complete. Files named in `leaveOut` (paths
    // relative to the folder) stay out of it.
    static bool zipFile(const QStringList& folderAndExtension, const QALZipLimits& limits = {},
                        const QStringList& leaveOut = {});

    // Copies through a temporary file beside the destination, which replaces
    // the destination only when the copy is complete.
    bool copyFile(const QString& source, const QString& destination) const;

    // Deletes a directory with its content; a link is removed as a link,
    // never followed. A missing directory is no failure.
    static bool deleteDirectory(const QString& directory);

    // The same operations on the thread pool. `done` runs on the thread of
    // `context` (the event loop) with the success flag, and not at all when
    // `context` is gone by then.
    static void unZipFileInBackground(const QStringList& archiveAndTarget, QObject* context,
                                      std::function<void(bool)> done);
    static void zipFileInBackground(const QStringList& folderAndExtension, QObject* context,
                                    std::function<void(bool)> done, const QStringList& leaveOut = {});
    void copyFileInBackground(const QString& source, const QString& destination, QObject* context,
                              std::function<void(bool)> done) const;
};
