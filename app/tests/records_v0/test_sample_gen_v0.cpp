// Loads every first-generation folder the sample generator writes, with the
// installed OCR engine, as the importer would.

#include "../../../tools/sample_gen/v0_exports.cpp"

#include "devices/imager/data/qal_tesseract_util.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"

#include "log_lines.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>

// Names of the generated folders decide which extra checks a record gets, so renaming one in the
// generator can silently skip its checks. The totals at the end catch folders added or lost in the
// three scenes counted.
TEST(SampleGenV0, EveryGeneratedFolderLoads)
{
    LogLines log;
    // The OCR setup is shared by the whole process, so a fake left by another test has to be
    // cleared first.
    QALTesseractUtil::resetForTesting();
    QALTesseractUtil::setLibraryFactoryForTesting({});
    testsupport::TempDir dir;
    QString error;
    const QStringList folders = samplegen::writeFirstGenerationExports(dir.path(), &error);
    ASSERT_FALSE(folders.isEmpty()) << error.toStdString();

    QMap<QString, int> scenes;
    int videos = 0;
    for (const QString& folder : folders) {
        std::unique_ptr<QALDataImageV0> r(QALDataImageV0::forMeasurementFolder(folder));
        ASSERT_TRUE(r->loadInfo(&error)) << folder.toStdString() << ": " << error.toStdString();
        const std::string name = r->fileName.toStdString();
        // A scene met for the first time starts from 0, as the map inserts a zero for a new key.
        scenes[qalEnumName(r->scenarioMode.get())]++;
        EXPECT_EQ(r->version.get(), "V1.0.5") << name;
        EXPECT_FALSE(r->detectionPoints.isEmpty()) << name;
        if (r->dataFileType == QALDataFileType::video) {
            ++videos;
            EXPECT_FALSE(r->fftDataList.get().isEmpty()) << name;
            // Videos carry no peak level here, while every other record must yield 75.3dB.
            EXPECT_EQ(r->maxdBSplash.get(), "N/A") << name;
        } else {
            EXPECT_EQ(r->maxdBSplash.get(), "75.3dB") << name;
        }
        if (r->fileName.startsWith("V0_DRONE")) {
            EXPECT_EQ(r->deviceType, QALDeviceType::drone) << name;
            // Takes what follows the third underscore of the name as the width: a name ending in
            // _A_640 would give 640.
            EXPECT_EQ(r->imageWidth, r->fileName.section('_', 3).toInt()) << name;
        }
        if (r->scenarioMode.get() == QALScenarioSceneModeType::gas) {
            EXPECT_EQ(r->gasType.get(), QStringLiteral("压缩空气")) << name;
            EXPECT_EQ(r->gasLeakage.get(), 2.0) << name;
            EXPECT_GT(r->economicLoss.get(), 0.0) << name;
        }
        if (r->scenarioMode.get() == QALScenarioSceneModeType::power && r->deviceType != QALDeviceType::drone) {
            EXPECT_EQ(r->faultSite.get(), QStringLiteral("母线")) << name;
        }
        if (r->fileName == "V0_IMG_SAVED") {
            EXPECT_EQ(r->assertName.get(), QStringLiteral("空压机3号"));
        }
        if (r->fileName == "V0_IMG_POWER60") {
            EXPECT_EQ(r->powerACFrequency.get(), QALScenarioScenePowerFrequencyType::f60);
        }
    }
    // These totals must change together with the set of folders the generator writes.
    EXPECT_EQ(videos, 3);
    EXPECT_EQ(scenes.value("base"), 2);
    EXPECT_EQ(scenes.value("gas"), 3);
    EXPECT_EQ(scenes.value("power"), 11);
}
