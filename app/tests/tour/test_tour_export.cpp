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
#include "pages/workpage/report/page/qal_report_page_list_widget.h"
#include "pages/workpage/report/qal_report_tool_bar.h"
#include "pages/workpage/report/style/qal_report_style.h"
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

#include "testsupport/qt_wait.h"
#include "testsupport/temp_dir.h"

#include "docx_check.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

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

// The texts of the toasts shown while it lives, each as it shows: a toast is
// on screen for its few seconds, which a window busy with a report's clips
// may spend before the tour looks again.
class ToastLog : public QObject {
public:
    ToastLog() { qApp->installEventFilter(this); }
    ~ToastLog() override { qApp->removeEventFilter(this); }
    const QStringList& texts() const { return m_texts; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            for (QWidget* toast : QALOverlay::groupContents(QALToastUtil::toastGroupKey))
                if (!m_seen.contains(toast)) {
                    m_seen << toast;
                    if (auto* text = toast->findChild<QALText*>())
                        m_texts << text->text();
                }
        return false;
    }

private:
    QList<QPointer<QWidget>> m_seen;
    QStringList m_texts;
};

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

// The pictures a PDF holds, as written into it; the tool runs and the
// pictures decode off the window's thread.
QList<QImage> pdfPictures(const QString& pdf, const QString& scratch)
{
    return testsupport::aside([pdf, scratch] {
        QDir().mkpath(scratch);
        QProcess p;
        p.start("pdfimages", {"-png", pdf, QDir(scratch).filePath("p")});
        p.waitForFinished(testsupport::hangBoundMs());
        QList<QImage> out;
        for (const QFileInfo& f : QDir(scratch).entryInfoList({"p-*.png"}, QDir::Files, QDir::Name))
            out << QImage(f.absoluteFilePath());
        return out;
    });
}

// A measurement page of its own in the report documents: in the second
// generation every scene but the sound level meter (which the report leaves
// out) and the valve (whose record has its valve page instead); in the
// first, only base, power and gas.
bool hasScenePage(QALScenarioSceneModeType scene, bool firstGeneration)
{
    using S = QALScenarioSceneModeType;
    if (firstGeneration)
        return scene == S::base || scene == S::power || scene == S::gas;
    return scene != S::soundLevelMeter && scene != S::valve;
}

// Each page of the report shows its record's acoustic picture: the pictures
// of a PDF that are one of the records' "cloud.png", scaled.
int cloudsIn(const QList<QImage>& pictures, const QList<QImage>& clouds)
{
    int n = 0;
    for (const QImage& picture : pictures) {
        if (picture.height() == 0)
            continue;
        bool cloud = false;
        for (const QImage& c : clouds)
            cloud = cloud || (std::abs(double(picture.width()) / picture.height() - double(c.width()) / c.height()) < 0.02 &&
                              meanDifference(picture, c) < 12.0);
        n += cloud;
    }
    return n;
}

// The same in a Word file: its media that are one of the "cloud.png" files.
int cloudsIn(const createword::DocxCheck& docx, const QList<QByteArray>& clouds)
{
    int n = 0;
    for (auto it = docx.parts.cbegin(); it != docx.parts.cend(); ++it)
        n += it.key().startsWith(QLatin1String("word/media/")) && clouds.contains(it.value());
    return n;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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

    template <class Centre>
    void import(Centre& centre, const QStringList& paths)
    {
        bool done = false;
        ASSERT_TRUE(centre.importBatch(paths, [&](auto) { done = true; }));
        ASSERT_TRUE(tour::waitFor([&] { return done && !centre.isBatchRunning(); }, tour::kSampleSetBound));
        centre.selectAll();
        ASSERT_TRUE(tour::settle());
    }

    // Whether the samples hold a video; when they do not, the checks of a
    // player on screen during the export are named as skipped.
    template <class Centre>
    bool haveVideos(Centre& centre, const char* generation)
    {
        for (const auto& r : centre.importedDataMap.get().records())
            if (r->dataFileType == QALDataFileType::video)
                return true;
        tour::skipped(QStringLiteral("no %1 video in the samples: no player on screen during the export")
                          .arg(QLatin1String(generation)));
        return false;
    }

    // What the documents hold, counted as the report's rules give it: one
    // acoustic picture per record with a measurement page in the PDF and in
    // the Word file, and the Word file's pages.
    template <class Centre>
    void expectDocumentCounts(Centre& centre, const QList<QImage>& inPdf, const QString& docx, int expectedWordPages)
    {
        constexpr bool firstGeneration = std::is_same_v<Centre, QALDataControllerV0>;
        int withPage = 0;
        QStringList cloudPaths;
        for (const auto& r : centre.importedDataMap.get().records()) {
            cloudPaths << QDir(QALCapturePage::captureDirOf(*r)).filePath("cloud.png");
            withPage += hasScenePage(r->scenarioMode(), firstGeneration);
        }
        // The documents are read and compared off the window's thread.
        struct Found {
            int inPdf = 0;
            createword::DocxCheck word;
            int inWord = 0;
        };
        const Found found = testsupport::aside([&] {
            QList<QImage> clouds;
            QList<QByteArray> cloudFiles;
            for (const QString& cloud : cloudPaths) {
                clouds << QImage(cloud);
                cloudFiles << fileBytes(cloud);
            }
            Found f;
            f.inPdf = cloudsIn(inPdf, clouds);
            f.word = createword::checkDocx(docx);
            f.inWord = cloudsIn(f.word, cloudFiles);
            return f;
        });
        EXPECT_EQ(found.inPdf, withPage);
        const createword::DocxCheck& word = found.word;
        ASSERT_TRUE(word.ok()) << word.problems.join("\n").toStdString();
        EXPECT_EQ(found.inWord, withPage);
        EXPECT_EQ(word.pageBreaks + 1, expectedWordPages);
    }

    // The report at the page of the first video record, reached as a user
    // jumps to a record, with its player open on screen (with the
    // measurement's audio): the video's first picture shown. The player
    // opens once its card is in view: the report waits there for it.
    template <class Centre>
    QList<QALVideoPlayerCard*> showFirstVideo(Centre& centre)
    {
        QALConfig::setZoom(100);
        // The record's own page (not its infrared page).
        const auto items = centre.getViewDataList();
        const QALBaseData* record = nullptr;
        for (int i = 0; i < items.size() && !record; ++i)
            if (items[i].displayType == QALDisplayType::none && items[i].data->dataFileType == QALDataFileType::video)
                record = items[i].data.get();
        const int page = record ? tour::detailPageOf(centre, record) : -1;
        if (page < 0) {
            ADD_FAILURE() << "no report page shows a video record";
            return {};
        }
        centre.jumpToRecord(record);
        if (!tour::landedAt(centre, page, 100))
            return {};
        // Landed: the page is on screen with its video cards, nothing of it
        // still to come.
        QALReportStyle* frame = tour::reportView() ? tour::reportView()->builtPage(page) : nullptr;
        QList<QALVideoPlayerCard*> shown;
        if (frame)
            for (QALVideoPlayerCard* card : frame->findChildren<QALVideoPlayerCard*>())
                if (card->isVisible())
                    shown << card;
        if (shown.isEmpty()) {
            ADD_FAILURE() << "the report stands at page " << page << ", which shows "
                          << (frame ? "no video card" : "nothing: it is not built");
            return {};
        }
        const auto open = [&] {
            for (QALVideoPlayerCard* card : shown)
                if (!card->player() || !card->player()->isInitialized())
                    return false;
            return true;
        };
        testsupport::Stopwatch clock;
        clock.start();
        if (!tour::waitFor(open, tour::kPlayerOpenBound)) {
            // What the cards came to, for the failure's message.
            QString state;
            for (QALVideoPlayerCard* card : shown)
                state += QStringLiteral("[%1, %2, %3%4] ")
                             .arg(card->isVisible() ? "visible" : "hidden")
                             .arg(card->wantsPlayer() ? "wants its player" : "wants no player")
                             .arg(!card->player()                    ? QStringLiteral("no player")
                                  : card->player()->isInitialized() ? QStringLiteral("player open")
                                                                    : QStringLiteral("player opening"))
                             .arg(card->loadingWidget() && !card->loadingWidget()->message().isEmpty()
                                      ? QStringLiteral(", told \"%1\"").arg(card->loadingWidget()->message())
                                      : QString());
            ADD_FAILURE() << "the video of page " << page << " did not open in " << clock.ms()
                          << " ms: " << state.toStdString();
            return {};
        }
        std::printf("the video of page %d opened in %lld ms\n", page, static_cast<long long>(clock.ms()));
        // Open is what the user sees: the video's picture in place of the
        // loading box.
        for (QALVideoPlayerCard* card : shown) {
            const auto* picture = card->findChild<QALVideoPictureWidget*>();
            const bool framed = card->player() && card->player()->videoController()
                                && !card->player()->videoController()->currentFrame().isNull();
            if (!picture || !picture->isVisible() || (card->loadingWidget() && card->loadingWidget()->isVisible())
                || !framed) {
                ADD_FAILURE() << "the video of page " << page << " is taken for open, yet its card shows "
                              << (framed ? "no picture" : "no frame of it");
                return {};
            }
        }
        EXPECT_TRUE(tour::settle());
        tour::shot(window.get(), prefix() + "_video_on_screen");
        return shown;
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
        const ToastLog toasts;
        (extension == "pdf" ? bar->pdfButton() : bar->wordButton())->click();
        // The dialog as it opens: a short export may close it before its
        // fade-in is over.
        const auto dialogs = QALOverlay::groupContents(QALToastUtil::largeGroupKey);
        EXPECT_EQ(dialogs.size(), 1);
        if (!dialogs.isEmpty())
            tour::shot(dialogs.first(), prefix() + "_export_dialog_" + extension);
        // The dialog offers no control of its own; its end closes it.
        for (QWidget* content : QALOverlay::groupContents(QALToastUtil::largeGroupKey))
            for (QALIconButton* button : content->findChildren<QALIconButton*>())
                EXPECT_FALSE(button->isVisibleTo(content));
        EXPECT_TRUE(tour::waitFor([] { return !QALOverlay::hasGroup(QALToastUtil::largeGroupKey); }, tour::kSetExportBound));
        // The end is told by a toast.
        EXPECT_TRUE(tour::waitFor([&] { return !toasts.texts().isEmpty(); }));
        // Shown, or already gone on a window that was busy while it showed.
        EXPECT_TRUE(tour::waitFor([] {
            return tour::overlayShown(QALToastUtil::toastGroupKey) || !QALOverlay::hasGroup(QALToastUtil::toastGroupKey);
        }));
        tour::shot(window.get(), prefix() + "_export_done_" + extension);
        EXPECT_TRUE(QFileInfo(target).size() > 0) << target.toStdString();
        EXPECT_EQ(toasts.texts().size(), 1) << toasts.texts().join(" | ").toStdString();
        return toasts.texts().isEmpty() ? QString() : toasts.texts().last();
    }

    int savedTimeout = 0;
};

TEST_F(TourExport, SecondGeneration)
{
    ASSERT_NO_FATAL_FAILURE(tour::chooseGeneration(false));
    QALDataController* centre = QALDataController::to();
    ASSERT_NE(centre, nullptr);
    const QStringList paths = samplesOf(false);
    if (paths.isEmpty())
        GTEST_SKIP();
    QStringList folders;
    for (const QString& p : paths)
        if (!folders.contains(QFileInfo(p).absolutePath()))
            folders << QFileInfo(p).absolutePath();
    import(*centre, paths);
    ASSERT_FALSE(HasFatalFailure());
    const QStringList before = listing(folders);
    QList<QALVideoPlayerCard*> screens;
    QList<int> uses;
    if (haveVideos(*centre, "second-generation")) {
        screens = showFirstVideo(*centre);
        ASSERT_FALSE(screens.isEmpty());
        for (QALVideoPlayerCard* card : screens)
            uses << card->player()->useCount.get();
    }

    const QString pdf = dir.file(prefix() + "_report.pdf");
    EXPECT_EQ(exportFromToolBar("pdf"), qalTr("导出成功"));
    EXPECT_EQ(exportFromToolBar("docx"), qalTr("导出成功"));
    EXPECT_EQ(listing(folders), before);
    // The captures of the same videos gave back what they took.
    expectScreenPlayersKept(screens, uses);

    // One acoustic picture per measurement the report shows.
    const auto records = centre->importedDataMap.get().records();
    for (const auto& r : records) {
        if (r->scenarioMode() == QALScenarioSceneModeType::soundLevelMeter)
            continue;
        const QImage cloud(QDir(QALCapturePage::captureDirOf(*r)).filePath("cloud.png"));
        EXPECT_EQ(cloud.size(), QSize(750, 436)) << r->fileName.toStdString();
    }
    // The Word file: the cover, the overview when a record has a row in it,
    // and per record its measurement page, valve page and infrared page,
    // as far as it has them; the sound level meter has none of them.
    int rows = 0, pages = 0;
    for (const auto& r : records) {
        const auto scene = r->scenarioMode();
        if (scene == QALScenarioSceneModeType::soundLevelMeter)
            continue;
        ++rows;
        pages += hasScenePage(scene, false);
        pages += scene == QALScenarioSceneModeType::valve || r->hadValveData();
        pages += r->uvcCameraConnected();
    }
    const QList<QImage> inPdf = pdfPictures(pdf, dir.file("pdf_pictures"));
    expectDocumentCounts(*centre, inPdf, dir.file(prefix() + "_report.docx"), 1 + (rows > 0) + pages);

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
        // The photo is read off the window's thread.
        ASSERT_TRUE(tour::waitFor([&] { return !screen.photoPending(); })) << r->fileName.toStdString();
        const QImage shown = screen.capture();
        EXPECT_LT(meanDifference(captured, shown), 8.0) << r->fileName.toStdString();
        tour::savePicture(captured, prefix() + "_infrared_" + r->fileName);
        // Compared off the window's thread.
        const auto [best, upsideDown] = testsupport::aside([&] {
            double nearest = 1e9, turned = 1e9;
            const QImage turnedBack = shown.transformed(QTransform().rotate(180));
            for (const QImage& picture : inPdf) {
                if (picture.height() <= picture.width())
                    continue;
                nearest = std::min(nearest, meanDifference(picture, shown));
                turned = std::min(turned, meanDifference(picture, turnedBack));
            }
            return std::pair(nearest, turned);
        });
        EXPECT_LT(best, 20.0) << r->fileName.toStdString();
        EXPECT_LT(best, upsideDown) << r->fileName.toStdString();
    }
    if (infraredPhotos == 0)
        tour::skipped("no infrared photo in the samples: the infrared page's picture is not compared");

    // A picture that cannot be made is named when the export ends.
    std::shared_ptr<QALDataImageV1> broken;
    for (const auto& r : records)
        if (!broken && r->dataFileType == QALDataFileType::image &&
            r->scenarioMode() != QALScenarioSceneModeType::soundLevelMeter)
            broken = r;
    if (!broken) {
        tour::skipped("no second-generation photo in the report: no capture made to fail");
        return;
    }
    ASSERT_TRUE(QFile::remove(broken->getCameraPhoto()));
    QALCapturePage::itemTimeoutMs() = 1500;
    const QString told = exportFromToolBar("pdf");
    EXPECT_NE(told, qalTr("导出成功"));
    // Named by its record and what it shows, never by an internal file name.
    EXPECT_TRUE(told.contains(broken->showName() + " (" + qalTr(QStringLiteral("声学图像")) + ")")) << told.toStdString();
    EXPECT_FALSE(told.contains("cloud.png")) << told.toStdString();
    EXPECT_EQ(listing(folders), before);
}

TEST_F(TourExport, FirstGeneration)
{
    ASSERT_NO_FATAL_FAILURE(tour::chooseGeneration(true));
    QALDataControllerV0* centre = QALDataControllerV0::to();
    ASSERT_NE(centre, nullptr);
    const QStringList paths = samplesOf(true);
    if (paths.isEmpty())
        GTEST_SKIP();
    QStringList folders;
    for (const QString& p : paths)
        if (!folders.contains(QFileInfo(p).absolutePath()))
            folders << QFileInfo(p).absolutePath();
    import(*centre, paths);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(centre->importedLength(), paths.size());
    // The measurements are read where they are: the export must not write there.
    const QStringList before = listing(folders);
    // The first video plays on screen while it is captured.
    QList<QALVideoPlayerCard*> screens;
    QList<int> uses;
    if (haveVideos(*centre, "first-generation")) {
        screens = showFirstVideo(*centre);
        ASSERT_FALSE(screens.isEmpty());
        for (QALVideoPlayerCard* card : screens)
            uses << card->player()->useCount.get();
    }

    EXPECT_EQ(exportFromToolBar("pdf"), qalTr("导出成功"));
    EXPECT_EQ(exportFromToolBar("docx"), qalTr("导出成功"));
    EXPECT_EQ(listing(folders), before);
    // Every record is captured, with a page in the report or not.
    for (const auto& r : centre->importedDataMap.get().records()) {
        const QImage cloud(QDir(QALCapturePage::captureDirOf(*r)).filePath("cloud.png"));
        EXPECT_EQ(cloud.size(), QSize(750, 436)) << r->fileName.toStdString();
    }
    // The Word file: the cover, and when a record has a page, the overview
    // and one page per such record.
    int pages = 0;
    for (const auto& r : centre->importedDataMap.get().records())
        pages += hasScenePage(r->scenarioMode(), true);
    expectDocumentCounts(*centre, pdfPictures(dir.file(prefix() + "_report.pdf"), dir.file("pdf_pictures")),
                         dir.file(prefix() + "_report.docx"), 1 + (pages > 0) + pages);
    expectScreenPlayersKept(screens, uses);
}

} // namespace
