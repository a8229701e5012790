// The export as a user runs it from the report's tool bar, for both device
// generations: the documents hold the pictures the screens show, the
// measurement folders stay as they were, and a picture that could not be made
// is named at the end.

#include "tour_support.h"

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_data_controller_v0.h"
#include "data/qal_report_scroll_controller.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "devices/imager/painter/qal_image_infrared_form_widget.h"
#include "pdf/capture/qal_pdf_capture_page.h"
#include "pages/homepage/qal_home_page.h"
#include "pages/homepage/qal_version_select_page.h"
#include "pages/workpage/report/qal_report_tool_bar.h"
#include "qal_start_up.h"
#include "utils/button/qal_icon_button.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_constant.h"
#include "utils/qal_navigator.h"
#include "utils/qal_service_locator.h"
#include "utils/qal_tr.h"
#include "utils/videoPlayer/qal_video_player.h"
#include "utils/videoPlayer/qal_video_player_data.h"
#include "utils/widget/qal_text.h"

#include "testsupport/temp_dir.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QProcess>
#include <QStandardPaths>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QStringList listing(const QStringList& folders)
{
    QStringList out;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            out << info.absoluteFilePath() + QLatin1Char(' ') + QString::number(info.size());
        }
    }
    out.sort();
    return out;
}

QStringList toastTexts()
{
    QStringList texts;
    for (QWidget* toast : QALOverlay::groupContents(QALToastUtil::toastGroupKey))
        if (auto* text = toast->findChild<QALText*>())
            texts << text->text();
    return texts;
}

// Mean difference per channel of two pictures, the second scaled to the first.
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.scaled(a.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int r = 0; r < x.height(); r += 2)
        for (int c = 0; c < x.width(); c += 2) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * ((x.height() + 1) / 2) * ((x.width() + 1) / 2));
}

// The pictures a PDF holds, as written into it.
QList<QImage> pdfPictures(const QString& pdf, const QString& scratch)
{
    QDir().mkpath(scratch);
    QProcess p;
    p.start("pdfimages", {"-png", pdf, QDir(scratch).filePath("p")});
    p.waitForFinished(60000);
    QList<QImage> out;
    for (const QFileInfo& f : QDir(scratch).entryInfoList({"p-*.png"}, QDir::Files, QDir::Name))
        out << QImage(f.absoluteFilePath());
    return out;
}

class TourExport : public tour::Program {
protected:
    void SetUp() override
    {
        tour::Program::SetUp();
        if (HasFatalFailure())
            return;
        savedTimeout = QALCapturePage::itemTimeoutMs();
    }
    void TearDown() override
    {
        QALCapturePage::itemTimeoutMs() = savedTimeout;
        tour::Program::TearDown();
    }

    QString prefix() const { return QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()); }

    void choose(bool firstGeneration)
    {
        auto* page = qobject_cast<QALVersionSelectPage*>(QALNavigator::current());
        ASSERT_NE(page, nullptr);
        (firstGeneration ? page->firstGenerationButton() : page->secondGenerationButton())->tap();
        tour::spin(50);
        ASSERT_NE(qobject_cast<QALHomePage*>(QALNavigator::current()), nullptr);
    }

    template <class Centre>
    void import(Centre& centre, const QStringList& paths)
    {
        bool done = false;
        ASSERT_TRUE(centre.importBatch(paths, [&](auto) { done = true; }));
        ASSERT_TRUE(tour::waitFor([&] { return done && !centre.isBatchRunning(); }, 300000));
        centre.selectAll();
        tour::spin(300);
    }

    // The report scrolled to the first measurement page that plays a video on
    // screen (with the measurement's audio).
    template <class Centre>
    QList<QALVideoPlayerCard*> showFirstVideo(Centre& centre)
    {
        QALConfig::setZoom(100);
        const int firstDetail = centre.contentsPages.get().isEmpty() ? 0 : int(centre.contentsPages.get().size()) + 1;
        QList<QALVideoPlayerCard*> cards;
        for (int page = firstDetail; page < firstDetail + 40 && cards.isEmpty(); ++page) {
            centre.reportScrollController->jumpTo(centre.pageOffset(page, 100));
            tour::waitFor([&] {
                cards.clear();
                // The report's pages live in a graphics scene, not under the window.
                for (QWidget* w : QApplication::allWidgets())
                    if (auto* card = qobject_cast<QALVideoPlayerCard*>(w))
                        if (card->isVisible() && card->player() && card->player()->isInitialized())
                            cards << card;
                return !cards.isEmpty();
            }, 1500);
        }
        tour::spin(300);
        tour::shot(window.get(), prefix() + "_video_on_screen");
        return cards;
    }

    // What an export leaves of the screen's players: each still in the
    // screen's use, and its picture still shown.
    void expectScreenPlayersKept(const QList<QALVideoPlayerCard*>& cards, const QList<int>& uses)
    {
        for (int i = 0; i < cards.size(); ++i) {
            QALVideoPlayerData* player = cards[i]->player();
            ASSERT_NE(player, nullptr);
            EXPECT_EQ(player->useCount.get(), uses[i]);
            EXPECT_FALSE(player->isDisposed());
            const QImage picture = cards[i]->grab().toImage();
            EXPECT_NE(picture.pixel(picture.width() / 2, picture.height() / 2), qRgb(0, 0, 0));
        }
    }

    // The tool bar's export button of `extension`, the file dialog answered,
    // the dialog followed to its end; the toast it ends with.
    QString exportFromToolBar(const QString& extension)
    {
        const QString target = dir.file(prefix() + "_report." + extension);
        QFile::remove(target);
        dialogs->nextSave = target;
        auto* bar = tour::find<QALReportToolBar>(window.get());
        EXPECT_NE(bar, nullptr);
        if (!bar)
            return {};
        QALOverlay::removeGroup(QALToastUtil::toastGroupKey, false);
        (extension == "pdf" ? bar->pdfButton() : bar->wordButton())->click();
        EXPECT_TRUE(QALOverlay::hasGroup(QALToastUtil::largeGroupKey));
        tour::spin(200);
        tour::shot(window.get(), prefix() + "_export_dialog_" + extension);
        // The dialog offers no control of its own; its end closes it.
        for (QWidget* content : QALOverlay::groupContents(QALToastUtil::largeGroupKey))
            for (QALIconButton* button : content->findChildren<QALIconButton*>())
                EXPECT_FALSE(button->isVisibleTo(content));
        EXPECT_TRUE(tour::waitFor([] { return !QALOverlay::hasGroup(QALToastUtil::largeGroupKey); }, 900000));
        tour::spin(100);
        tour::shot(window.get(), prefix() + "_export_done_" + extension);
        EXPECT_TRUE(QFileInfo(target).size() > 0) << target.toStdString();
        const QStringList toasts = toastTexts();
        EXPECT_EQ(toasts.size(), 1) << toasts.join(" | ").toStdString();
        return toasts.isEmpty() ? QString() : toasts.last();
    }

    int savedTimeout = 0;
};

TEST_F(TourExport, SecondGeneration)
{
    choose(false);
    QALDataController* centre = QALDataController::to();
    ASSERT_NE(centre, nullptr);
    const QStringList paths = tour::samples(false, dir.path() + "/samples");
    QStringList folders;
    for (const QString& p : paths)
        if (!folders.contains(QFileInfo(p).absolutePath()))
            folders << QFileInfo(p).absolutePath();
    import(*centre, paths);
    const QStringList before = listing(folders);
    const QList<QALVideoPlayerCard*> screens = showFirstVideo(*centre);
    ASSERT_FALSE(screens.isEmpty());
    QList<int> uses;
    for (QALVideoPlayerCard* card : screens)
        uses << card->player()->useCount.get();

    const QString pdf = dir.file(prefix() + "_report.pdf");
    EXPECT_EQ(exportFromToolBar("pdf"), qalTr("导出成功"));
    EXPECT_EQ(exportFromToolBar("docx"), qalTr("导出成功"));
    EXPECT_EQ(listing(folders), before);
    // The captures of the same videos gave back what they took.
    expectScreenPlayersKept(screens, uses);

    // One acoustic picture per measurement, and every picture in the PDF.
    const auto records = centre->importedDataMap.get().records();
    const QList<QImage> inPdf = pdfPictures(pdf, dir.file("pdf_pictures"));
    int exported = 0;
    for (const auto& r : records) {
        if (r->scenarioMode() == QALScenarioSceneModeType::soundLevelMeter)
            continue;
        ++exported;
        const QImage cloud(QDir(QALCapturePage::captureDirOf(*r)).filePath("cloud.png"));
        EXPECT_EQ(cloud.size(), QSize(750, 436)) << r->fileName.toStdString();
    }
    EXPECT_GE(inPdf.size(), exported);

    // The infrared page shows the photo as the screen does, turned a quarter
    // turn clockwise with its marks, not the camera file turned upside down.
    int infraredPhotos = 0;
    for (const auto& r : records) {
        if (r->dataFileType != QALDataFileType::image || !r->uvcCameraConnected())
            continue;
        ++infraredPhotos;
        const QImage captured(QDir(QALCapturePage::captureDirOf(*r)).filePath("infrared.png"));
        ASSERT_FALSE(captured.isNull()) << r->fileName.toStdString();
        EXPECT_GT(captured.height(), captured.width());
        QALImageInfraredFormWidget screen(r->getInfraredPhoto(), r.get(), {});
        screen.resize(captured.width(), captured.height());
        const QImage shown = screen.capture();
        EXPECT_LT(meanDifference(captured, shown), 8.0) << r->fileName.toStdString();
        captured.save(tour::outputDir() + "/" + prefix() + "_infrared_" + r->fileName + ".png");
        double best = 1e9, upsideDown = 1e9;
        const QImage turnedBack = shown.transformed(QTransform().rotate(180));
        for (const QImage& picture : inPdf) {
            if (picture.height() <= picture.width())
                continue;
            best = std::min(best, meanDifference(picture, shown));
            upsideDown = std::min(upsideDown, meanDifference(picture, turnedBack));
        }
        EXPECT_LT(best, 20.0) << r->fileName.toStdString();
        EXPECT_LT(best, upsideDown) << r->fileName.toStdString();
    }
    EXPECT_GT(infraredPhotos, 0);

    // A picture that cannot be made is named when the export ends.
    std::shared_ptr<QALDataImageV1> broken;
    for (const auto& r : records)
        if (!broken && r->dataFileType == QALDataFileType::image &&
            r->scenarioMode() != QALScenarioSceneModeType::soundLevelMeter)
            broken = r;
    ASSERT_NE(broken, nullptr);
    ASSERT_TRUE(QFile::remove(broken->getCameraPhoto()));
    QALCapturePage::itemTimeoutMs() = 1500;
    const QString told = exportFromToolBar("pdf");
    EXPECT_NE(told, qalTr("导出成功"));
    EXPECT_TRUE(told.contains(broken->showName() + " cloud.png")) << told.toStdString();
    EXPECT_EQ(listing(folders), before);
}

TEST_F(TourExport, FirstGeneration)
{
    choose(true);
    QALDataControllerV0* centre = QALDataControllerV0::to();
    ASSERT_NE(centre, nullptr);
    const QStringList paths = tour::samples(true, dir.path() + "/samples");
    QStringList folders;
    for (const QString& p : paths)
        if (!folders.contains(QFileInfo(p).absolutePath()))
            folders << QFileInfo(p).absolutePath();
    import(*centre, paths);
    ASSERT_EQ(centre->importedLength(), paths.size());
    // The measurements are read where they are: the export must not write there.
    const QStringList before = listing(folders);
    // The first video plays on screen while it is captured.
    const QList<QALVideoPlayerCard*> screens = showFirstVideo(*centre);
    ASSERT_FALSE(screens.isEmpty());
    QList<int> uses;
    for (QALVideoPlayerCard* card : screens)
        uses << card->player()->useCount.get();

    EXPECT_EQ(exportFromToolBar("pdf"), qalTr("导出成功"));
    EXPECT_EQ(exportFromToolBar("docx"), qalTr("导出成功"));
    EXPECT_EQ(listing(folders), before);
    for (const auto& r : centre->importedDataMap.get().records()) {
        const QImage cloud(QDir(QALCapturePage::captureDirOf(*r)).filePath("cloud.png"));
        EXPECT_EQ(cloud.size(), QSize(750, 436)) << r->fileName.toStdString();
    }
    const QList<QImage> inPdf = pdfPictures(dir.file(prefix() + "_report.pdf"), dir.file("pdf_pictures"));
    EXPECT_GE(inPdf.size(), centre->importedLength());
    expectScreenPlayersKept(screens, uses);
}

} // namespace
