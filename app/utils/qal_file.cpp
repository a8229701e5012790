#include "utils/qal_file.h"

#include "utils/qal_hand_off.h"

#include <QFileInfo>

bool FileExtension::secureExistsAsync(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QFuture<bool> FileExtension::secureExists(const QString& path)
{
    return qalRunInPool([path] { return secureExistsAsync(path); });
}

bool DirectoryExtension::secureExistsAsync(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QFuture<bool> DirectoryExtension::secureExists(const QString& path)
{
    return qalRunInPool([path] { return secureExistsAsync(path); });
}
