#pragma once

// What every target of the application's readers needs before its first
// input: a core application for the Qt classes that want one, and a quiet
// logger (the readers log each refused file; the log would be the bottleneck).

#include "utils/qal_logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>

inline void fuzzAppInit(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    QALLoggerManager::setConsoleSink([](const QString&) {});
    QALLoggerManager::setLogsDir(QDir::temp().filePath(QStringLiteral("tarvik_fuzz_logs")));
}
