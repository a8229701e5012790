#pragma once

#include "app/app_export.h"

#include <QString>

// Per-user application folders. The base folder can be moved (tests).
APP_EXPORT QString tarvikBaseDirPath();
APP_EXPORT void setTarvikBaseDirPath(const QString& path);
APP_EXPORT QString defaultLogsDirPath();
APP_EXPORT QString defaultWorkDirPath();
APP_EXPORT QString defaultNetworkDirPath();

// Show and hide times of toasts and pop-ups, in milliseconds.
constexpr int toastAnimationDuration = 300;
constexpr int toastAnimationReverseDuration = 100;
