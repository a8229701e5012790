#pragma once

// What every target of the application's readers needs before its first
// input: a core application for the Qt classes that want one, and a quiet
// logger (the readers log each refused file; the log would be the bottleneck).
// The daily log file goes to a folder that cannot be made, so that no file
// grows by millions of events.

#include "utils/qal_logger.h"

#include <QCoreApplication>
#include <QLoggingCategory>

inline void fuzzAppInit(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    QALLoggerManager::setConsoleSink([](const QString&) {});
    QALLoggerManager::setLogsDir(QStringLiteral("/dev/null/tarvik_fuzz_logs"));
}
