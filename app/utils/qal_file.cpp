/*
 * Tests whether a path is an existing file or directory, on the calling thread or, in the
 * QALPooled variants, by running the same test in the pool.
 */
#include "utils/qal_file.h"

#include <QFileInfo>

bool FileExtension::secureExistsAsync(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QALPooled<bool> FileExtension::secureExists(const QString& path)
{
    return qalRunInPool([path] { return secureExistsAsync(path); });
}

bool DirectoryExtension::secureExistsAsync(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QALPooled<bool> DirectoryExtension::secureExists(const QString& path)
{
    return qalRunInPool([path] { return secureExistsAsync(path); });
}
