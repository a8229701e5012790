#pragma once

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_media_binding.h"
#include "pdf/capture/qal_pdf_capture_page.h"
#include "utils/qal_logger.h"
#include "utils/qal_service_locator.h"

#include <QDir>
#include <QString>

#include <memory>

// The data centre an export test imports into and exports from: its work
// folder in the test's own folder, quick capture timings, the media players
// bound; the settings it changed are put back however the test ends.
class ExportCentre {
public:
    explicit ExportCentre(const QString& workDir)
        : m_savedWork(QALConfig::workdirPath().get())
        , m_savedTimings(QALCapturePage::timings())
    {
        QALLoggerManager::setConsoleSink([](const QString&) {});
        QALServices::resetForTesting();
        QALConfig::workdirPath().set(workDir);
        QDir().mkpath(workDir);
        QALCapturePage::timings() = {100, 100, 100, 300, 50};
        controller = std::make_shared<QALDataController>();
        controller->initConfig();
        QALServices::put(controller);
        qalBindMediaPlayers(*controller);
    }
    ~ExportCentre()
    {
        controller.reset();
        QALServices::resetForTesting();
        QALCapturePage::timings() = m_savedTimings;
        QALConfig::workdirPath().set(m_savedWork);
    }
    ExportCentre(const ExportCentre&) = delete;
    ExportCentre& operator=(const ExportCentre&) = delete;

    std::shared_ptr<QALDataController> controller;

private:
    QString m_savedWork;
    QALCapturePage::Timings m_savedTimings;
};
