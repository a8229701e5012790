/*
 * Runs an import and an export as one chain and then checks what it left on disk. The generated
 * files go through importBatch, the whole selection becomes one export job, and a hook of
 * QALWordRoute tells when the export is over. The steps depend on each other: the selection waits
 * for the import's callback, and the files are read only after the page is gone.
 */
#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_media_binding.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "pdf/capture/qal_pdf_prepare_images.h"
#include "pdf/qal_word.h"
#include "pdf/qal_word_route.h"
#include "utils/qal_import_result.h"
#include "utils/qal_logger.h"
#include "utils/qal_service_locator.h"

#include "samplegen/sample_infrared.h"
#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"
#include "export_centre.h"
#include "picture_checks.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using exportdlg_test::isUniform;

namespace {

// The sample set's infrared records imported, or exported with their
// captured pages and the PDF: each record in turn.
constexpr testsupport::WaitBound kEndToEndBound = testsupport::buildBound().times(4);

// Generated infrared measurements (photo and video) imported by the real data
// controller and exported as PDF through the capture page.
TEST(ExportEndToEnd, InfraredRecordsGiveCapturedPicturesAndPdf)
{
    testsupport::TempDir dir;
    ExportCentre centre(dir.file("work"));
    const auto& controller = centre.controller;

    const QStringList paths = samplegen::generateInfraredSet(dir.file("samples"));
    ASSERT_FALSE(paths.isEmpty());
    bool imported = false;
    ASSERT_TRUE(controller->importBatch(paths, [&](QList<QALImportResult>) { imported = true; }));
    ASSERT_TRUE(testsupport::waitFor([&] { return imported; }, kEndToEndBound));
    controller->selectAll();

    const QString target = dir.file("report.pdf");
    // A copy of the hooks shared by the whole program; the lambdas set below refer to this test's
    // locals, so the old ones must be back before it returns.
    auto savedHooks = QALWordRoute::hooks();
    bool ended = false;
    QALWordRoute::hooks().toast = [](const QString&) {};
    QALWordRoute::hooks().removeGroup = [&](const QString&) { ended = true; };
    {
        PDFGeneratePage page(qalExportJobOf(controller.get(), target));
        page.start();
        // EXPECT, not ASSERT: a timeout must still reach the line that puts the hooks back.
        EXPECT_TRUE(testsupport::waitFor([&] { return ended; }, kEndToEndBound));
        EXPECT_TRUE(page.skipped().isEmpty()) << page.skipped().size();
    }
    QALWordRoute::hooks() = savedHooks;

    QFile pdf(target);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(4) == "%PDF");
    int infrared = 0;
    for (const auto& r : controller->importedDataMap.get().records()) {
        const QImage cloud(QDir(QALCapturePage::captureDirOf(*r)).filePath("cloud.png"));
        EXPECT_FALSE(cloud.isNull() || isUniform(cloud)) << r->dataDir.toStdString();
        if (r->dataFileType != QALDataFileType::video || !r->uvcCameraConnected())
            continue;
        // Counted so that the infrared checks cannot pass by never running.
        ++infrared;
        const QImage ir(QDir(QALCapturePage::captureDirOf(*r)).filePath("infrared.png"));
        EXPECT_FALSE(ir.isNull() || isUniform(ir)) << r->dataDir.toStdString();
        const QImage cut(QDir(r->dataDir).filePath("ir_cut.jpg"), "JPG");
        // A file that cannot be read gives an empty size, so this also fails when the cut picture
        // is missing.
        EXPECT_EQ(cut.size(), QSize(r->uvcCameraWidth(), r->uvcCameraHeight()));
    }
    EXPECT_GT(infrared, 0);
}

} // namespace
