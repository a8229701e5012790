#pragma once

#include "app/app_export.h"

#include <QString>

#include <functional>

class QObject;

// Translates a Simplified-Chinese source text into the running language.
// Until a translation table is installed, the source text is shown.
APP_EXPORT QString qalTr(const QString& source);
APP_EXPORT void qalSetTranslator(std::function<QString(const QString&)> translator);

// Runs `apply` now and again whenever the language changes while `owner`
// lives: for texts that a widget takes once (hints, tool tips, Qt's own
// controls) rather than reading them at each paint.
APP_EXPORT void qalRetranslated(QObject* owner, std::function<void()> apply);
