/*
 * Finds the free bytes for a path by climbing to the nearest entry that exists and asking
 * QStorageInfo about it. A registered IQALDiskSpace service takes the place of this lookup.
 */
#include "data/qal_disk_space.h"

#include "utils/qal_service_locator.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

class StorageDiskSpace final : public IQALDiskSpace {
public:
    qint64 freeBytes(const QString& path) const override
    {
        if (path.isEmpty())
            return -1;
        // The work directory may not exist yet; its drive is that of the
        // nearest folder that does.
        QFileInfo info(QDir::cleanPath(QDir(path).absolutePath()));
        while (!info.exists()) {
            const QString parent = info.absolutePath();
            // The parent of a root is the root itself, so equal paths mean there is nowhere left
            // to climb; without this test the loop would not end.
            if (parent == info.absoluteFilePath())
                return -1;
            info = QFileInfo(parent);
        }
        const QStorageInfo storage(info.absoluteFilePath());
        if (!storage.isValid() || !storage.isReady())
            return -1;
        return storage.bytesAvailable();
    }
};

} // namespace

const IQALDiskSpace& IQALDiskSpace::current()
{
    static const StorageDiskSpace fileSystem;
    // Looked up again on each call, so a service registered later still takes effect.
    if (const IQALDiskSpace* registered = QALServices::find<IQALDiskSpace>())
        return *registered;
    return fileSystem;
}
