#pragma once

#include "app/app_export.h"

#include <QLocale>
#include <QString>

#include <chrono>

// Per-user application folders. The base folder can be moved (tests).
APP_EXPORT QString tarvikBaseDirPath();
APP_EXPORT void setTarvikBaseDirPath(const QString& path);
APP_EXPORT QString defaultLogsDirPath();
APP_EXPORT QString defaultWorkDirPath();
APP_EXPORT QString defaultNetworkDirPath();

// The assets that ship with the program ("data/assets" beside it), and their
// native folder of models, tables and page templates. Beside the program,
// never the current directory: it may be started from anywhere.
APP_EXPORT QString qalAssetsDir();
APP_EXPORT QString qalNativeAssetsDir();

// A folder the application owns carries a marker file; only such a folder is
// ever emptied, so a work directory setting that names a user's folder cannot
// wipe it.
//
// Creates the folder (with missing parents) and marks it. An existing folder
// is taken over only when it is already marked or empty; otherwise false.
APP_EXPORT bool createOwnedDirectory(const QString& path);
// Deletes everything inside a marked folder but the marker; links inside are
// removed, not followed. An unmarked or missing folder is left alone: false.
APP_EXPORT bool clearOwnedDirectory(const QString& path);
APP_EXPORT bool isOwnedDirectory(const QString& path);
APP_EXPORT QString ownedDirectoryMarkerName();

// Show and hide times of toasts and pop-ups, in milliseconds.
constexpr int toastAnimationDuration = 300;
constexpr int toastAnimationReverseDuration = 100;

// Two digits at least: 9 gives "09", 10 gives "10".
APP_EXPORT QString formatTime(qint64 n);
// "mm:ss" within the hour: whole hours are dropped (3725 gives "02:05").
APP_EXPORT QString formatSeconds(qint64 seconds);
// Like formatSeconds on the duration's whole seconds (fractions dropped).
APP_EXPORT QString formatMillSeconds2(std::chrono::microseconds duration);
// A length as the logs write it: hours:minutes:seconds with six decimals
// ("0:00:01.000000").
APP_EXPORT QString qalDurationText(std::chrono::microseconds duration);

// Most characters of a report test-data text under `locale`: 60 for
// Chinese, Japanese and Korean, 120 otherwise.
APP_EXPORT int maxTestDataTextNum(const QLocale& locale = QLocale());
