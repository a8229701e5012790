// Only edits mark a record modified: opening it, showing it in the report and
// running the export's captures leave it as imported, so a failing save never
// names it. A failed save is logged once.

#include "dc_fixture.h"

#include "../cfg/log_capture.h"

#include "data/qal_media_binding.h"
#include "devices/imager/painter/qal_doa_render_queue.h"
#include "pages/workpage/report/page/qal_report_page_factory.h"
#include "pages/workpage/report/qal_report_bindings.h"
#include "pages/workpage/report/qal_report_centre.h"
#include "pages/workpage/report/style/qal_report_style.h"
#include "pdf/capture/qal_pdf_prepare_images.h"
#include "pdf/capture/qal_pdf_prepare_images_v0.h"
#include "pdf/qal_export_job.h"
#include "utils/qal_logger.h"

#include "../../../tools/sample_gen/v0_exports.h"
#include "samplegen/sample_gen.h"
#include "samplegen/sample_infrared.h"

#include <QCoreApplication>

using S = QALScenarioSceneModeType;

// Takes real records through import, report pages and export captures, then asks which are marked
// modified. The helpers are templates so that both generations go through the same steps.
class ModifiedFlagTest : public DataCentreTest {
protected:
    void SetUp() override
    {
        DataCentreTest::SetUp();
        qalRegisterReportViews();
        qalBindMediaPlayers(*v1);
        // The timings are shared by all capture pages, so the old values are kept here and put
        // back in TearDown.
        m_timings = QALCapturePage::timings();
        QALCapturePage::timings() = {100, 100, 100, 300, 50};
    }
    void TearDown() override
    {
        QALCapturePage::timings() = m_timings;
        // Undoes the registration made in SetUp, before the base fixture is taken down.
        QALReportPageFactory::resetBuilders();
        DataCentreTest::TearDown();
    }

    template <class Controller>
    void importAll(Controller& c, const QStringList& paths)
    {
        std::optional<QList<QALImportResult>> failures;
        // A failed ASSERT leaves this helper but not the test, which is why the tests check the
        // number of imported records themselves.
        ASSERT_TRUE(c.importBatch(paths, [&](QList<QALImportResult> f) { failures = f; }));
        ASSERT_TRUE(waitFor([&] { return failures.has_value(); }, kBatchBound));
        ASSERT_TRUE(failures->isEmpty()) << failures->first().filePath.toStdString();
        // Selects everything, so that the steps after it have all the imported records to work on.
        c.selectAll();
    }

    // Every detail page of the report, built and shown as the report list
    // builds them, then the renders they asked for.
    void showReport(bool firstGeneration)
    {
        const QALReportCentre centre = QALReportCentre::of(firstGeneration);
        ASSERT_TRUE(centre.valid());
        QList<std::shared_ptr<QALBaseData>> records;
        // Fills records along with the items; a page's viewIndex is a position in that list.
        const QList<QALReportPageItem> items = centre.viewItems(&records);
        const QALReportPagePlan plan(centre.contentsCount(), items, firstGeneration);
        int shown = 0;
        for (const QALReportPageSpec& spec : plan.pages()) {
            // Pages that belong to no record have no index in range and are skipped.
            if (spec.viewIndex < 0 || spec.viewIndex >= records.size())
                continue;
            QALReportPageContext context;
            context.spec = spec;
            context.firstGeneration = firstGeneration;
            context.record = records[spec.viewIndex];
            // The page lives only for this pass of the loop, so whatever it defers must be waited
            // for before the pass ends.
            QALReportStyle frame(QALReportPageFactory::build(context), spec.index);
            // The widget is shown and laid out as usual, but no window appears on the screen.
            frame.setAttribute(Qt::WA_DontShowOnScreen);
            frame.show();
            // Time for the page's deferred work: the marks it must not make.
            stillAfter(std::chrono::milliseconds(200));
            // Three steps in this order: the page asks for its renders, the queue finishes them,
            // and the event loop then delivers the results, which could still mark a record.
            QALDoaRenderQueue::instance().waitIdle();
            // The renders' results, posted by now, are applied.
            stillAfter(std::chrono::milliseconds(50));
            ++shown;
        }
        // Without a single page shown, the checks for modified records would pass for nothing.
        EXPECT_GT(shown, 0);
    }

    template <class Page, class Controller>
    void runCaptures(Controller& c)
    {
        // Declared before the page, so it outlives the callback that writes to it.
        bool ended = false;
        Page page(qalExportJobOf(&c, dir.file("report.pdf")));
        // Set before start, so that the end of the captures cannot be missed.
        page.setFinish([&] { ended = true; });
        page.start();
        ASSERT_TRUE(waitFor([&] { return ended; }, kBatchBound));
        QALDoaRenderQueue::instance().waitIdle();
        stillAfter(std::chrono::milliseconds(50));
    }

    template <class Controller>
    std::string modifiedKeys(Controller& c)
    {
        // Collects the keys as one string: an empty one means nothing is modified, and a failed
        // check prints the names of the records at fault.
        QStringList keys;
        for (const auto& r : c.importedDataMap.get().records())
            if (r->isModified)
                keys << QALDataList::keyOf(*r);
        return keys.join(' ').toStdString();
    }

    template <class Controller>
    QList<QALSaveFailure> saveAll(Controller& c)
    {
        std::optional<QList<QALSaveFailure>> failures;
        c.saveImportedModified([&](QList<QALSaveFailure> f) { failures = f; });
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value. After a timeout the list is empty, but the test has already failed.
        EXPECT_TRUE(waitFor([&] { return failures.has_value(); }, kImportBound));
        return failures.value_or(QList<QALSaveFailure>{});
    }

private:
    QALCapturePage::Timings m_timings;
};

TEST_F(ModifiedFlagTest, SecondGenerationShownAndExportedStaysUnmodifiedTillEdited)
{
    const QString in = dir.file("in");
    QStringList archives = testsupport::aside(
        [&] { return samplegen::generateSecondGenerationSet(in) + samplegen::generateInfraredSet(in); });
    // Stored positions between the video's frames, and a chosen point
    // beyond the points shown.
    for (auto scene : {samplegen::Scene::power, samplegen::Scene::gas}) {
        samplegen::SecondGenerationSpec s;
        s.fileName = QStringLiteral("MID_%1").arg(int(scene));
        s.scene = scene;
        s.media = samplegen::Media::video;
        // If showing a record moved such a value to the nearest frame or into range and wrote it
        // back, that would look like an edit.
        s.infoOverride = {{"playProgressValue", "0.37"}, {"uvcPlayProgressValue", "0.37"}, {"selectedPointIndex", "3"}};
        archives << samplegen::writeSecondGeneration(dir.file("in"), s);
    }
    importAll(*v1, archives);
    ASSERT_GT(v1->importedLength(), 0);
    EXPECT_EQ(modifiedKeys(*v1), "") << "after the import";
    showReport(false);
    EXPECT_EQ(modifiedKeys(*v1), "") << "after the report showed them";
    runCaptures<PDFGeneratePage>(*v1);
    EXPECT_EQ(modifiedKeys(*v1), "") << "after the export's captures";
    // A second showing, because the records have been through the captures by now.
    showReport(false);
    EXPECT_EQ(modifiedKeys(*v1), "") << "after the report showed them again";

    // The archives' folder is gone: every save fails, and none is asked for.
    ASSERT_TRUE(QDir(dir.file("in")).removeRecursively());
    EXPECT_TRUE(saveAll(*v1).isEmpty());

    // An edit marks its record, and the failing save names it, logged once.
    auto record = v1->importedDataMap.get().records().first();
    // Appending makes sure that the value really differs from the stored one.
    record->description.set(record->description() + "edited");
    EXPECT_EQ(modifiedKeys(*v1), QALDataList::keyOf(*record).toStdString());
    // Created just before the save, so that the count below is about this save alone.
    LogCapture log;
    const QList<QALSaveFailure> failures = saveAll(*v1);
    // Stops the test here if the list is empty, before its first element is read.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].key, QALDataList::keyOf(*record));
    EXPECT_TRUE(record->isModified);
    EXPECT_EQ(log.count(QStringLiteral("保存数据失败")), 1) << log.lines().join('\n').toStdString();
}

TEST_F(ModifiedFlagTest, FirstGenerationShownAndExportedStaysUnmodifiedTillEdited)
{
    QALConfig::analysisType().set(QALAnalysisType::v0);
    QString error;
    const QString exportDir = dir.file("export");
    const QStringList folders =
        testsupport::aside([&] { return samplegen::writeFirstGenerationExports(exportDir, &error); });
    ASSERT_FALSE(folders.isEmpty()) << error.toStdString();
    // Saved once at a play position between frames, then opened again.
    importAll(*v0, folders);
    // Each record gets a position between frames. It is saved, cleared and imported again, so the
    // stored files carry it when the real checks begin.
    for (const auto& r : v0->importedDataMap.get().records())
        r->playProgressValue.set(0.37);
    // Had a save failed, the second import would read the old position and the test would prove
    // less than it seems to.
    ASSERT_TRUE(saveAll(*v0).isEmpty());
    v0->clearImported();
    importAll(*v0, folders);
    ASSERT_GT(v0->importedLength(), 0);
    EXPECT_EQ(modifiedKeys(*v0), "") << "after the import";
    showReport(true);
    EXPECT_EQ(modifiedKeys(*v0), "") << "after the report showed them";
    runCaptures<PDFGeneratePageV0>(*v0);
    EXPECT_EQ(modifiedKeys(*v0), "") << "after the export's captures";

    // Folders that cannot take the files: every save would fail, none is
    // asked for.
    for (const QString& folder : folders) {
        // The mark folder gives way to a plain file of the same name, so nothing can be written
        // below that path. The file stays when blocker closes at the end of each pass.
        QDir(folder + "/mark").removeRecursively();
        QFile blocker(folder + "/mark");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(saveAll(*v0).isEmpty());

    auto record = v0->importedDataMap.get().records().first();
    record->weather.set(record->weather() + "rain");
    EXPECT_EQ(modifiedKeys(*v0), QALDataList::keyOf(*record).toStdString());
    LogCapture log;
    const QList<QALSaveFailure> failures = saveAll(*v0);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].key, QALDataList::keyOf(*record));
    EXPECT_TRUE(record->isModified);
    // A shorter phrase than in the second-generation test; it must still turn up in exactly one
    // line.
    EXPECT_EQ(log.count(QStringLiteral("数据失败")), 1) << log.lines().join('\n').toStdString();
}
