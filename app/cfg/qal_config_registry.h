#pragma once

#include "app/app_export.h"

#include <QList>
#include <QString>

struct QALGasConfig;

// Stored text forms of the persistent settings.
APP_EXPORT QString qalCurrencyListText(const QList<double>& rates); // "1.0,7.25,..."
APP_EXPORT QString qalGasConfigListJson(const QList<QALGasConfig>& list);

// Removes the watchers that QALConfig::registerWorker() registered (tests).
APP_EXPORT void qalUnregisterSettingWatchers();
