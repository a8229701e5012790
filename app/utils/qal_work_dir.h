#pragma once

#include "app/app_export.h"

#include <QString>

// A work directory that the application owns. It carries a marker file, and
// only a marked folder is ever emptied, so a folder the user picked as a
// whole (their home, a data drive) can never be wiped.
class APP_EXPORT QALWorkDir {
public:
    static constexpr const char* markerName = ".tarvik-workdir";

    static bool exists(const QString& path);
    static bool isOwned(const QString& path);
    // Empties `path` when it is ours, creates and marks it when it is absent.
    // An existing folder that is not ours is left untouched and fails.
    static bool recreate(const QString& path, QString* error = nullptr);
};
