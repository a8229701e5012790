#pragma once

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_disk_space.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/qal_ocr_native.h"
#include "devices/imager/data/qal_tesseract_util.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "utils/qal_service_locator.h"

#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include <QDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using testsupport::stillAfter;
using testsupport::waitFor;

// A batch import of several measurements: each read, decoded and its maps
// made in turn.
constexpr testsupport::WaitBound kBatchBound = testsupport::buildBound().times(4);
// One measurement imported with its maps and pictures, or a batch of two.
constexpr testsupport::WaitBound kImportBound = testsupport::buildBound().times(2);

struct FakeDiskSpace : IQALDiskSpace {
    qint64 bytes = -1;
    qint64 freeBytes(const QString&) const override { return bytes; }
};

// Both controllers over a fresh work directory, registered as services, with
// no OCR engine (first-generation photos then read "N/A" at once).
class DataCentreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QALServices::resetForTesting();
        QALTesseractUtil::resetForTesting();
        QALTesseractUtil::setLibraryFactoryForTesting([](QString* error) -> std::unique_ptr<QALOcrNativeLibrary> {
            *error = QStringLiteral("no OCR in these tests");
            return nullptr;
        });
        m_savedWorkdir = QALConfig::workdirPath().get();
        m_savedAnalysis = QALConfig::analysisType().get();
        QALConfig::analysisType().set(QALAnalysisType::v1);
        QALConfig::setZoom(100);
        QALConfig::workdirPath().set(work());
        disk = std::make_shared<FakeDiskSpace>();
        QALServices::put<IQALDiskSpace>(disk);
        v1 = std::make_shared<QALDataController>();
        v1->initConfig();
        QALServices::put(v1);
        v0 = std::make_shared<QALDataControllerV0>();
        v0->initConfig();
        QALServices::put(v0);
    }
    void TearDown() override
    {
        v0.reset();
        v1.reset();
        QALServices::resetForTesting();
        QALTesseractUtil::setLibraryFactoryForTesting({});
        QALTesseractUtil::resetForTesting();
        QALConfig::workdirPath().set(m_savedWorkdir);
        QALConfig::analysisType().set(m_savedAnalysis);
        QALConfig::setZoom(100);
    }

    QString work() const { return dir.file(QStringLiteral("work")); }

    // A second-generation record that is not read from files: its fields are
    // set by the test. Waits in newDataMap for refresh().
    std::shared_ptr<QALDataImageV1> addV1(const QString& key, QALScenarioSceneModeType scene,
                                          const QString& dateTime = QString())
    {
        auto r = std::make_shared<QALDataImageV1>(key, dir.file(key + ".qdat"), dir.file(key), QALDataFileType::image);
        r->scenarioMode.set(scene);
        r->showName.set(key);
        r->dateTime.set(dateTime);
        QALDataList::setKeyOf(*r, key);
        v1->newDataMap.insert(key, r);
        return r;
    }
    std::shared_ptr<QALDataImageV0> addV0(const QString& key, QALScenarioSceneModeType scene)
    {
        auto r = std::make_shared<QALDataImageV0>(key, dir.file(key), dir.file(key), QALDeviceType::firstGeneration,
                                                  QALDataFileType::image);
        r->scenarioMode.set(scene);
        r->showName.set(key);
        QALDataList::setKeyOf(*r, key);
        v0->newDataMap.insert(key, r);
        return r;
    }

    testsupport::TempDir dir;
    std::shared_ptr<FakeDiskSpace> disk;
    std::shared_ptr<QALDataController> v1;
    std::shared_ptr<QALDataControllerV0> v0;

private:
    QString m_savedWorkdir;
    QALAnalysisType m_savedAnalysis = QALAnalysisType::v1;
};
