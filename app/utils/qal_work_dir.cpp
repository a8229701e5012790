/*
 * Prepares an empty, marked work directory and tells whether an existing folder carries the mark.
 * recreate() makes an absent folder, adopts an empty one, clears a marked one and refuses the
 * rest, then makes sure the marker is there.
 */
#include "utils/qal_work_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool QALWorkDir::exists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool QALWorkDir::isOwned(const QString& path)
{
    // A folder that happens to have the marker's name does not count as the mark.
    return exists(path) && QFileInfo(QDir(path).filePath(markerName)).isFile();
}

bool QALWorkDir::recreate(const QString& path, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("empty path"));
    QDir dir(path);
    if (exists(path)) {
        if (!isOwned(path)) {
            // Only clear what we made; an empty folder can be adopted safely.
            if (!dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty())
                return fail(QStringLiteral("folder is not a work directory of this application: ") + path);
        } else {
            const QFileInfoList entries =
                dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
            for (const QFileInfo& e : entries) {
                // The marker stays while the rest goes: if a removal fails halfway, the folder
                // still counts as owned and a later call can carry on.
                if (e.fileName() == QLatin1String(markerName))
                    continue;
                // Links are removed, never followed.
                const bool ok = (e.isDir() && !e.isSymLink()) ? QDir(e.filePath()).removeRecursively()
                                                              : QFile::remove(e.filePath());
                if (!ok)
                    return fail(QStringLiteral("cannot remove ") + e.filePath());
            }
        }
    } else if (!QDir().mkpath(path)) {
        return fail(QStringLiteral("cannot create ") + path);
    }
    QFile marker(dir.filePath(markerName));
    // Opening for writing creates the empty marker; one that was kept is not opened at all.
    if (!marker.exists() && !marker.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot mark ") + path);
    return true;
}
