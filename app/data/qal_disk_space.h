#pragma once

#include "app/app_export.h"

#include <QString>

// Free space of the drive that holds a folder. Registered as a service for
// tests; the default asks the file system.
class APP_EXPORT IQALDiskSpace {
public:
    virtual ~IQALDiskSpace() = default;
    // Bytes free to this user on the drive of `path` (or of its nearest
    // existing parent folder); -1 when that cannot be told.
    virtual qint64 freeBytes(const QString& path) const = 0;

    // The registered service, else the file system's answer.
    static const IQALDiskSpace& current();
};
