// The report workspace as a user sees and uses it, in both generations: the
// image card's tools on the canvas, videos played from their card, jumps
// from the data cards, file names, the valve page.

#include "tour_support.h"

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_data_controller_v0.h"
#include "data/qal_report_scroll_controller.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "pages/homepage/qal_home_page.h"
#include "pages/homepage/qal_version_select_page.h"
#include "pages/workpage/import/qal_datalist_list_view.h"
#include "pages/workpage/import/qal_datalist_page.h"
#include "pages/workpage/import/qal_datalist_preview_card.h"
#include "pages/workpage/import/qal_file_import_page.h"
#include "pages/workpage/report/card/qal_acoustics_imager_card.h"
#include "pages/workpage/report/card/qal_acoustics_imager_card_v0.h"
#include "pages/workpage/report/card/qal_report_base_info_card.h"
#include "pages/workpage/report/card/qal_result_card.h"
#include "pages/workpage/report/page/qal_report_page_list_widget.h"
#include "pages/workpage/report/page/qal_valve_info_page.h"
#include "pages/workpage/report/style/qal_report_style.h"
#include "qal_start_up.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_navigator.h"
#include "utils/qal_service_locator.h"
#include "utils/videoPlayer/qal_video_player.h"
#include "utils/videoPlayer/qal_video_player_data.h"
#include "utils/widget/qal_input_box.h"

#include "testsupport/temp_dir.h"

#include <QApplication>
#include <QFileInfo>
#include <QGraphicsProxyWidget>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

const QColor kCanvas(0xF5, 0xF5, 0xF5);

// Dots of `image` inside `area` that are neither the canvas grey nor the
// page white: what a user sees drawn there.
int drawnDots(const QImage& image, const QRect& area)
{
    int n = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb c = image.pixel(x, y) & 0xFFFFFF;
            n += c != (kCanvas.rgb() & 0xFFFFFF) && c != 0xFFFFFF;
        }
    return n;
}

class TourReport : public tour::Program {
protected:
    void SetUp() override
    {
        tour::Program::SetUp();
        if (HasFatalFailure())
            return;
    }
    void TearDown() override
    {
        QALConfig::setZoom(100);
        tour::Program::TearDown();
    }

    QString prefix() const
    {
        return QStringLiteral("Report") + QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    void choose(bool firstGeneration)
    {
        auto* page = qobject_cast<QALVersionSelectPage*>(QALNavigator::current());
        ASSERT_NE(page, nullptr);
        (firstGeneration ? page->firstGenerationButton() : page->secondGenerationButton())->tap();
        tour::spin(50);
        ASSERT_NE(qobject_cast<QALHomePage*>(QALNavigator::current()), nullptr);
    }

    // The samples through the data panel, as the main tour imports them.
    template <class Centre>
    void importSamples(Centre& centre, const QStringList& paths, bool firstGeneration)
    {
        ASSERT_FALSE(paths.isEmpty());
        auto* panel = tour::find<QALImportedDataListWidget>(window.get());
        ASSERT_NE(panel, nullptr);
        if (!firstGeneration) {
            QTest::mouseClick(panel->currentArea(), Qt::LeftButton);
            const auto pickers = QALOverlay::groupContents(QALFileImportPickerDialog::groupKey);
            ASSERT_EQ(pickers.size(), 1);
            tour::spin(100);
            dialogs->nextOpen = paths;
            QWidget* local = pickers.first()->findChild<QWidget*>("从本地导入");
            ASSERT_NE(local, nullptr);
            QTest::mouseClick(local, Qt::LeftButton, {}, local->rect().center());
        } else {
            ASSERT_TRUE(tour::dropFolders(panel->currentArea(), paths, [&] { return centre.isBatchRunning(); }));
        }
        ASSERT_TRUE(tour::waitFor([&] { return centre.importedLength() > 0 && !centre.isBatchRunning(); }, 180000));
        tour::spin(300);
        ASSERT_EQ(centre.importedLength(), paths.size());
    }

    QALReportPageListWiget* pageList() const { return tour::find<QALReportPageListWiget>(window.get()); }

    // The data card of `record`, the list scrolled to it as a user would.
    template <class Centre>
    QALDataListPreviewCard* dataCard(Centre& centre, const QALBaseData* record) const
    {
        auto* list = tour::find<QALDataListView>(window.get());
        if (!list)
            return nullptr;
        const auto& map = centre.importedDataMap.get();
        for (const QString& key : map.keys()) {
            if (map.value(key).get() != record)
                continue;
            list->scrollToKey(key);
            tour::spin(20);
            return list->cardOf(key);
        }
        return nullptr;
    }

    // The report's index of the detail page of `record`.
    template <class Centre>
    int detailPage(Centre& centre, const QALBaseData* record) const
    {
        const auto items = centre.getViewDataList();
        for (int i = 0; i < items.size(); ++i)
            if (static_cast<const QALBaseData*>(items[i].data.get()) == record)
                return i + int(centre.contentsPages.get().size()) + 1;
        return -1;
    }

    // What the report's view shows now.
    QImage viewShot() const { return pageList()->viewport()->grab().toImage(); }

    // Where `w` (inside a page) is drawn in the view's viewport.
    QRect onView(QWidget* w) const
    {
        QALReportPageListWiget* list = pageList();
        QWidget* top = w->window();
        QGraphicsProxyWidget* proxy = top->graphicsProxyWidget();
        if (!proxy)
            return {};
        const QRectF inTop(w->mapTo(top, QPoint(0, 0)), w->size());
        return list->mapFromScene(proxy->mapToScene(inTop)).boundingRect();
    }

    // A field on a page holds the keyboard: its page's proxy has the scene's
    // focus and the field is its page's focus widget.
    static bool editing(QWidget* field)
    {
        QGraphicsProxyWidget* proxy = field->window()->graphicsProxyWidget();
        return proxy && proxy->hasFocus() && field->window()->focusWidget() == field;
    }

    // Scrolls the report, as a user would at a high zoom, so that `w` is in
    // view.
    void reveal(QWidget* w) const
    {
        QScrollBar* across = pageList()->horizontalScrollBar();
        const QRect at = onView(w);
        const QRect view = pageList()->viewport()->rect();
        if (at.left() < view.left() || at.right() > view.right())
            across->setValue(across->value() + at.center().x() - view.center().x());
        QScrollBar* down = pageList()->verticalScrollBar();
        if (at.top() < view.top() || at.bottom() > view.bottom())
            down->setValue(down->value() + at.center().y() - view.center().y());
        tour::spin(50);
    }

    // Double-clicks the data card of `record` and waits for the jump to end:
    // the report stands on the record's page and shows it.
    template <class Centre>
    void jumpTo(Centre& centre, const QALBaseData* record, double zoom)
    {
        QALDataListPreviewCard* card = dataCard(centre, record);
        ASSERT_NE(card, nullptr);
        QTest::mouseDClick(card, Qt::LeftButton, {}, card->rect().center());
        // The bus delivers on the event loop: the jump starts a moment later.
        tour::waitFor([&] { return centre.isJumpingToData.get(); }, 500);
        ASSERT_TRUE(tour::waitFor(
            [&] { return !centre.isJumpingToData.get() && !centre.reportScrollController->isAnimating(); }, 15000))
            << "jump still running";
        const int page = detailPage(centre, record);
        ASSERT_GE(page, 0);
        const double expected
            = std::min(centre.pageOffset(page, zoom), centre.reportScrollController->maxScrollExtent());
        EXPECT_NEAR(centre.reportScrollController->offset(), expected, 2.0) << "page " << page << " at " << zoom;
        tour::spin(30);
        QALReportStyle* frame = pageList()->builtPage(page);
        ASSERT_NE(frame, nullptr) << "page " << page << " not built";
        EXPECT_FALSE(frame->isBlank()) << "page " << page << " blank at " << zoom;
        // Nothing on a page relies on a graphics effect: the proxy would not draw it.
        for (QWidget* w : frame->findChildren<QWidget*>())
            EXPECT_EQ(w->graphicsEffect(), nullptr) << w->metaObject()->className() << " on page " << page;
        const QRect shown = onView(frame).intersected(pageList()->viewport()->rect());
        EXPECT_GT(drawnDots(viewShot(), shown), shown.width() * shown.height() / 50)
            << "page " << page << " not painted at " << zoom;
    }

    // Every tool of the image card on the page of `record` is drawn.
    template <class Card>
    void toolsAreDrawn(Card* card, double zoom)
    {
        ASSERT_NE(card, nullptr);
        const auto tools = card->toolRow()->template findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        int visible = 0;
        if (!tools.isEmpty())
            reveal(card->toolRow());
        const QImage shot = viewShot();
        for (QWidget* tool : tools) {
            if (!tool->isVisible())
                continue;
            ++visible;
            const QRect at = onView(tool);
            ASSERT_TRUE(pageList()->viewport()->rect().contains(at))
                << tool->metaObject()->className() << " " << zoom << " at " << at.x() << "," << at.y() << " "
                << at.width() << "x" << at.height() << " in " << pageList()->viewport()->width() << "x"
                << pageList()->viewport()->height();
            // The dark faces cover most of their box.
            EXPECT_GT(drawnDots(shot, at), at.width() * at.height() / 2)
                << tool->metaObject()->className() << " at " << zoom;
        }
        const int expected = std::is_same_v<Card, QALAcousticsImagerCard> ? 5 : 2;
        EXPECT_EQ(visible, expected);
    }

    // The photo or video stands flush with the card's left and right edges,
    // and the photo is drawn from the first column on.
    template <class Card>
    void pictureFillsTheCard(Card* card, bool video)
    {
        QWidget* picture = nullptr;
        for (QWidget* w : card->template findChildren<QWidget*>())
            if (w->isVisible() && (video ? qobject_cast<QALVideoPictureWidget*>(w) != nullptr
                                         : w->parentWidget() == card && w != card->toolRow()))
                picture = w;
        ASSERT_NE(picture, nullptr);
        const QRect at(picture->mapTo(card, QPoint(0, 0)), picture->size());
        EXPECT_EQ(at.left(), 0);
        EXPECT_EQ(at.width(), card->width());
        if (video)
            return;
        reveal(picture);
        const QRect shown = onView(picture);
        const QImage shot = viewShot();
        EXPECT_GT(drawnDots(shot, QRect(shown.left() + 1, shown.top() + 4, 2, shown.height() - 8)), shown.height())
            << "the photo leaves a strip on the left";
    }

    // The play button of the card's player is on screen; a click on it
    // through the view plays the video.
    void playFromTheCard(QALVideoPlayerCard* video, double zoom)
    {
        ASSERT_NE(video, nullptr);
        ASSERT_TRUE(tour::waitFor([&] { return video->player() != nullptr; }, 20000));
        auto* play = video->findChild<QToolButton*>();
        ASSERT_NE(play, nullptr);
        reveal(play);
        const QRect at = onView(play);
        ASSERT_TRUE(pageList()->viewport()->rect().contains(at)) << "play button off the view at " << zoom;
        EXPECT_GT(drawnDots(viewShot(), at), 0) << zoom;
        QALVideoPlayerData* player = video->player();
        const auto before = player->position.get();
        QTest::mouseClick(pageList()->viewport(), Qt::LeftButton, {}, at.center());
        EXPECT_TRUE(tour::waitFor([&] { return player->position.get() > before; }, 8000)) << zoom;
        if (player->isPlaying.get())
            QTest::mouseClick(pageList()->viewport(), Qt::LeftButton, {}, onView(play).center());
        tour::spin(50);
    }

    // At every zoom: a photo and a video record, reached by double-click,
    // with all their tools drawn; the video plays from its card. Then ten
    // double-clicks in a row, photos and videos mixed.
    template <class Card, class Centre, class Records>
    void visitTheCards(Centre& centre, const Records& photos, const Records& videos)
    {
        // Samples of one kind only are visited as far as they go.
        if (photos.isEmpty() || videos.isEmpty())
            tour::skipped(photos.isEmpty() ? "no photo in the samples: no photo card visited"
                                           : "no video in the samples: no video card visited");
        Records firsts;
        for (const Records* list : {&photos, &videos})
            if (!list->isEmpty())
                firsts << list->first();
        if (firsts.isEmpty())
            return;
        for (double zoom : {50.0, 100.0, 200.0}) {
            QALConfig::setZoom(zoom);
            tour::spin(100);
            for (const auto& r : firsts) {
                jumpTo(centre, r.get(), zoom);
                ASSERT_FALSE(HasFatalFailure());
                auto* card = pageList()->builtPage(detailPage(centre, r.get()))->template findChild<Card*>();
                ASSERT_NE(card, nullptr);
                toolsAreDrawn(card, zoom);
                if (r->dataFileType == QALDataFileType::video)
                    playFromTheCard(card->videoCard(), zoom);
                pictureFillsTheCard(card, r->dataFileType == QALDataFileType::video);
                tour::shot(window.get(), prefix() + QStringLiteral("_%1_%2").arg(int(zoom)).arg(r->fileName));
            }
        }
        QALConfig::setZoom(100);
        tour::spin(100);
        for (int i = 0; i < 10; ++i) {
            const auto& list = (i % 2 && !videos.isEmpty()) || photos.isEmpty() ? videos : photos;
            jumpTo(centre, list[(i / 2) % list.size()].get(), 100.0);
            ASSERT_FALSE(HasFatalFailure());
        }
    }
};

TEST_F(TourReport, SecondGeneration)
{
    choose(false);
    QALDataController* centre = QALDataController::to();
    ASSERT_NE(centre, nullptr);
    const QStringList paths = tour::samples(false, dir.path() + "/samples");
    if (paths.isEmpty()) {
        tour::skipped("no second-generation measurement in the samples");
        GTEST_SKIP();
    }
    importSamples(*centre, paths, false);

    const auto records = centre->importedDataMap.get().records();
    QList<std::shared_ptr<QALDataImageV1>> photos, videos, valves;
    for (const auto& r : records) {
        if (r->scenarioMode() == QALScenarioSceneModeType::valve)
            valves << r;
        else if (r->dataFileType == QALDataFileType::video)
            videos << r;
        else
            photos << r;
    }
    visitTheCards<QALAcousticsImagerCard>(*centre, photos, videos);
    ASSERT_FALSE(HasFatalFailure());

    // A device name longer than what may be typed (19 characters on the
    // project's samples) survives a pass through its box and a save.
    std::shared_ptr<QALDataImageV1> named;
    for (const auto& r : photos)
        if (!named && r->showName().size() > 15)
            named = r;
    if (!named) {
        tour::skipped("no photo named longer than 15 characters in the samples: no long name kept");
    } else {
        const QString name = named->showName();
        jumpTo(*centre, named.get(), 100.0);
        ASSERT_FALSE(HasFatalFailure());
        auto* info = pageList()->builtPage(detailPage(*centre, named.get()))->findChild<QALReportBaseInfoCard*>();
        ASSERT_NE(info, nullptr);
        QLineEdit* box = info->nameBox()->lineEdit();
        EXPECT_EQ(box->text(), name);
        QApplication::setActiveWindow(window.get()); // focus goes only to the active window
        reveal(box);
        QTest::mouseClick(pageList()->viewport(), Qt::LeftButton, {}, onView(box).center());
        EXPECT_TRUE(tour::waitFor([&] { return editing(box); }, 1000));
        QTest::mouseClick(pageList()->viewport(), Qt::LeftButton, {}, QPoint(4, 4)); // the grey canvas
        EXPECT_TRUE(tour::waitFor([&] { return !editing(box); }, 1000));
        EXPECT_EQ(named->showName(), name);
        EXPECT_EQ(box->text(), name);
        named->isModified = true; // saved with the others all the same
        bool saved = false;
        centre->saveImportedModified([&](QList<QALSaveFailure> failures) { saved = failures.isEmpty(); });
        ASSERT_TRUE(tour::waitFor([&] { return saved; }, 60000));
        EXPECT_TRUE(QFileInfo::exists(named->originalPath));
        EXPECT_EQ(QFileInfo(named->originalPath).completeBaseName(), name);
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(named->originalPath).absolutePath() + "/" + name.left(15) + ".qdat"));
    }

    // A valve record's page carries the valve assessment, and edits reach it.
    if (valves.isEmpty()) {
        tour::skipped("no second-generation valve record in the samples: no valve page edited");
        return;
    }
    const auto valve = valves.first();
    jumpTo(*centre, valve.get(), 100.0);
    ASSERT_FALSE(HasFatalFailure());
    auto* page = pageList()->builtPage(detailPage(*centre, valve.get()))->findChild<QALValveInfoPage*>();
    ASSERT_NE(page, nullptr);
    auto* result = qobject_cast<QALValveResultCard*>(page->resultCard());
    ASSERT_NE(result, nullptr);
    QPlainTextEdit* analysis = result->inputAt(0)->textEdit();
    ASSERT_NE(analysis, nullptr);
    reveal(analysis);
    QTest::mouseClick(pageList()->viewport(), Qt::LeftButton, {}, onView(analysis).center());
    ASSERT_TRUE(tour::waitFor([&] { return editing(analysis); }, 1000));
    QTest::keyClicks(analysis, "seal worn");
    QTest::mouseClick(pageList()->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(tour::waitFor([&] { return valve->valveFaultAnalysis() == "seal worn"; }, 1000));
    tour::shot(window.get(), prefix() + "_valve");
}

TEST_F(TourReport, FirstGeneration)
{
    choose(true);
    QALDataControllerV0* centre = QALDataControllerV0::to();
    ASSERT_NE(centre, nullptr);
    const QStringList paths = tour::samples(true, dir.path() + "/samples");
    if (paths.isEmpty()) {
        tour::skipped("no first-generation measurement in the samples");
        GTEST_SKIP();
    }
    importSamples(*centre, paths, true);
    QList<std::shared_ptr<QALDataImageV0>> photos, videos;
    for (const auto& r : centre->importedDataMap.get().records())
        (r->dataFileType == QALDataFileType::video ? videos : photos) << r;

    visitTheCards<QALAcousticsImagerCardV0>(*centre, photos, videos);
}

} // namespace
