#pragma once

#include "app/app_export.h"

#include <QString>

#include <functional>

// Translates a Simplified-Chinese source text into the running language.
// Until a translation table is installed, the source text is shown.
APP_EXPORT QString qalTr(const QString& source);
APP_EXPORT void qalSetTranslator(std::function<QString(const QString&)> translator);
