#pragma once

#include "app/app_export.h"
#include "utils/qal_run_in_pool.h"

#include <QString>

// Existence tests that treat an empty path as absent, so that an unset path
// never turns into a look-up of the current directory.
class APP_EXPORT FileExtension {
public:
    // Synchronous despite its name (the name is kept for callers).
    static bool secureExistsAsync(const QString& path);
    // The same test on the thread pool.
    static QALPooled<bool> secureExists(const QString& path);
};

class APP_EXPORT DirectoryExtension {
public:
    static bool secureExistsAsync(const QString& path);
    static QALPooled<bool> secureExists(const QString& path);
};
