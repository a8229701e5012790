#pragma once

#include "utils/qal_logger.h"

#include <QApplication>
#include <QDir>

#include <benchmark/benchmark.h>

// The main of a benchmark of widgets: off screen, its log kept out of the
// console and out of the user's log folder.
inline int tarvikWidgetsBenchMain(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QALLoggerManager::setLogsDir(QDir::temp().filePath("tarvik-bench-logs"));
    QALLoggerManager::setConsoleSink([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
