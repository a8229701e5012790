#pragma once

#include "app/app_export.h"

#include <QString>

// Where uncaught errors end up: logged at error level and printed.
class APP_EXPORT QALErrorGuard {
public:
    // Installs the Qt message handler (warnings and worse reach the log) and
    // the terminate handler. Safe to call more than once.
    static void install();

    // Logs an error that escaped a guarded zone.
    static void reportZoneError(const QString& what, const QString& type);

    // The calls that led here, one line a frame, innermost first.
    static QString currentStack();

    static QString zoneErrorText(const QString& what, const QString& type, const QString& stack);
};
