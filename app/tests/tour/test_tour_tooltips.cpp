// The program's own tool tips as a user meets them on X: the real pointer
// comes to rest on a control, the tip shows after the usual delay, clear of
// the pointer, and stays while the pointer rests. Only an X display moves a
// real pointer; elsewhere the suite is skipped.

#include "tour_support.h"

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "pages/homepage/qal_app_bar_title_widget.h"
#include "pages/homepage/qal_home_page.h"
#include "pages/homepage/qal_popup_menu.h"
#include "pages/homepage/qal_version_select_page.h"
#include "pages/workpage/import/qal_datalist_list_view.h"
#include "pages/workpage/import/qal_datalist_page.h"
#include "pages/workpage/import/qal_datalist_preview_card.h"
#include "pages/workpage/import/qal_datalist_tool_menu.h"
#include "pages/workpage/import/qal_datalist_tool_search.h"
#include "pages/workpage/import/qal_file_import_page.h"
#include "pages/workpage/report/card/qal_acoustics_imager_card.h"
#include "pages/workpage/report/page/qal_report_page_list_widget.h"
#include "pages/workpage/report/style/qal_report_style.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/qal_navigator.h"
#include "utils/qal_tr.h"
#include "utils/theme/qal_theme.h"
#include "utils/tooltip/qal_tooltip.h"
#include "utils/widget/qal_text.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsProxyWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

class TourToolTips : public tour::Program {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "tool tips need a real pointer: run on an X display (QT_QPA_PLATFORM=xcb), not on "
                         << QGuiApplication::platformName().toStdString();
        tour::Program::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(tour::chooseGeneration(false));
        // Tips show in the active window, as the window a user works in is.
        window->activateWindow();
        ASSERT_TRUE(tour::waitFor([&] { return window->isActiveWindow(); })) << "the window never became active";
    }
    void TearDown() override
    {
        QALTooltip::hideCard();
        tour::Program::TearDown();
    }

    void importSamples(QALDataController& centre)
    {
        ASSERT_NO_FATAL_FAILURE(tour::Program::importSamples(centre, tour::samples(false, dir.path() + "/samples")));
        QALOverlay::removeGroup("QALErrorListMsg", false);
    }

    // Black pixels of `screen` inside `window` but outside its `card`: what a
    // display that cannot blend shows of a translucent window's margin.
    static int blackAround(const QImage& screen, const QRect& window, const QRect& card)
    {
        int black = 0;
        for (int y = window.top(); y <= window.bottom(); ++y)
            for (int x = window.left(); x <= window.right(); ++x)
                if (!card.contains(x, y) && screen.rect().contains(x, y) && qGray(screen.pixel(x, y)) < 16)
                    ++black;
        return black;
    }

    // Somewhere on the window that carries no tip: the report's title bar.
    QPoint restingPlace() const { return window->mapToGlobal(QPoint(window->width() / 2, 60)); }

    // The tip shown now, whichever kind, and where its card is drawn.
    struct Shown {
        QString text;
        QRect face;
        QRect window;
    };
    static Shown shownTip()
    {
        if (QWidget* card = QALTooltip::visibleCard()) {
            const QMarginsF s = QALPopupShadow::windowMargins();
            auto* label = card->findChild<QALText*>();
            return {label ? label->text() : QString(),
                    card->geometry().marginsRemoved(QMargins(int(s.left()), int(s.top()), int(s.right()),
                                                             int(s.bottom()))),
                    card->geometry()};
        }
        if (QToolTip::isVisible())
            return {QToolTip::text(), QRect(), QRect()};
        return {};
    }

    // Moves the real pointer onto `w` at `inW` (its centre when not given),
    // and expects the tip `text` to show, clear of the pointer, and to stay
    // while the pointer rests. The pointer then leaves, and so does the tip.
    void restOn(QWidget* w, const QString& text, const char* what, QPoint inW = QPoint(-1, -1))
    {
        ASSERT_NE(w, nullptr) << what;
        ASSERT_TRUE(w->isVisible()) << what;
        QCursor::setPos(restingPlace());
        ASSERT_TRUE(tour::waitFor([] { return shownTip().text.isEmpty(); })) << what << ": a tip from before stays";
        const QPoint at = w->mapToGlobal(inW.x() < 0 ? w->rect().center() : inW);
        QCursor::setPos(at);
        ASSERT_TRUE(tour::waitFor([&] { return shownTip().text == text; }))
            << what << ": no tip \"" << text.toStdString() << "\" (shown: \"" << shownTip().text.toStdString()
            << "\")";
        // The pointer's own picture stays in sight.
        EXPECT_FALSE(shownTip().face.intersects(QRect(at, QSize(16, 20)))) << what << ": the tip covers the pointer";
        EXPECT_FALSE(shownTip().window.contains(at)) << what << ": the tip's window lies under the pointer";
        // The tip is a window of its own: only the screen shows it beside its
        // control, once X has mapped and painted it.
        ASSERT_TRUE(tour::windowsExposed() && tour::settle()) << what;
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        tour::savePicture(screen, QStringLiteral("tooltip_") + QString::fromLatin1(what).replace(' ', '_'));
        // Around its card the tip's window shows what lies beneath, or a
        // soft shadow: never the black of a display that cannot blend.
        const Shown tip = shownTip();
        EXPECT_EQ(blackAround(screen, tip.window, tip.face), 0) << what << ": black pixels around the tip's card";
        // Resting a while longer: the tip stays.
        testsupport::Stopwatch rest;
        rest.start();
        const bool stayed = tour::holdsFor(std::chrono::milliseconds(1500), [&] { return shownTip().text == text; });
        EXPECT_TRUE(stayed) << what << ": the tip closed after " << rest.ms() << " ms while the pointer rested";
        QCursor::setPos(restingPlace());
        EXPECT_TRUE(tour::waitFor([] { return shownTip().text.isEmpty(); })) << what << ": the tip stays behind";
    }
};

TEST_F(TourToolTips, DataListTipsShowAndStay)
{
    QALDataController* centre = QALDataController::to();
    ASSERT_NE(centre, nullptr);
    importSamples(*centre);
    ASSERT_FALSE(HasFatalFailure());

    auto* bar = tour::find<QALDataListToolMenuWidget>(window.get());
    ASSERT_NE(bar, nullptr);
    const struct {
        QALIconButton* button;
        const char* what;
    } buttons[] = {
        {bar->selectAllBox(), "select all"},     {bar->deleteButton(), "delete"},
        {bar->timeFilterButton(), "time filter"}, {bar->clearTimeButton(), "clear time filter"},
        {bar->sortButton(), "sort"},             {bar->sceneButton(), "scene filter"},
        {bar->collapseButton(), "fold"},
    };
    for (const auto& b : buttons) {
        ASSERT_NE(b.button, nullptr) << b.what;
        if (!b.button->isVisible())
            continue;
        QALTooltip* tip = QALTooltip::of(b.button);
        ASSERT_NE(tip, nullptr) << b.what;
        ASSERT_FALSE(tip->message().isEmpty()) << b.what;
        restOn(b.button, qalTr(tip->message()), b.what);
        ASSERT_FALSE(HasFatalFailure());
    }

    // A data card: its delete icon, and its name cut to the card's width.
    auto* list = tour::find<QALDataListView>(window.get());
    ASSERT_NE(list, nullptr);
    const auto records = centre->importedDataMap.get().records();
    ASSERT_FALSE(records.isEmpty());
    const auto record = records.first();
    const QString key = centre->importedDataMap.get().keys().first();
    record->showName.set(QStringLiteral("Compressor hall 3 north wall"));
    list->scrollToKey(key);
    ASSERT_TRUE(tour::waitFor([&] { return list->cardOf(key) != nullptr; }));
    QALDataListPreviewCard* card = list->cardOf(key);
    ASSERT_NE(card, nullptr);
    QWidget* trash = card->findChild<QWidget*>(QStringLiteral("cardDelete"));
    ASSERT_NE(trash, nullptr);
    restOn(trash, qalTr(QStringLiteral("删除")), "card delete icon");
    auto* name = card->findChild<QALText*>(QStringLiteral("cardName"));
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(name->isElided());
    restOn(name, record->showName(), "cut card name", QPoint(8, name->height() / 2));
    tour::shot(window.get(), QStringLiteral("tooltips_card_name"));

    // The name still takes a click for its card: it selects the record.
    const bool selected = record->isSelected.get();
    QTest::mouseClick(name, Qt::LeftButton, {}, QPoint(8, name->height() / 2));
    EXPECT_TRUE(tour::waitFor([&] { return record->isSelected.get() != selected; }));
}

// A tool of the image card on the report canvas: its tip shows through the
// view at the pointer.
TEST_F(TourToolTips, ImageCardToolTipShowsOnTheCanvas)
{
    QALDataController* centre = QALDataController::to();
    ASSERT_NE(centre, nullptr);
    importSamples(*centre);
    ASSERT_FALSE(HasFatalFailure());
    auto* list = tour::find<QALReportPageListWiget>(window.get());
    ASSERT_NE(list, nullptr);
    // A photo record's page, reached as a user does: a double click on its
    // data card.
    std::shared_ptr<QALDataImageV1> photo;
    QString key;
    const auto& map = centre->importedDataMap.get();
    for (const QString& k : map.keys()) {
        const auto r = map.value(k);
        if (r->dataFileType == QALDataFileType::image && r->scenarioMode() != QALScenarioSceneModeType::valve) {
            photo = r;
            key = k;
            break;
        }
    }
    ASSERT_TRUE(photo);
    auto* data = tour::find<QALDataListView>(window.get());
    ASSERT_NE(data, nullptr);
    data->scrollToKey(key);
    ASSERT_TRUE(tour::waitFor([&] { return data->cardOf(key) != nullptr; }));
    QALDataListPreviewCard* dataCard = data->cardOf(key);
    ASSERT_NE(dataCard, nullptr);
    const int index = tour::detailPageOf(*centre, photo.get());
    ASSERT_GE(index, 0);
    QTest::mouseDClick(dataCard, Qt::LeftButton, {}, dataCard->rect().center());
    ASSERT_TRUE(tour::landedAt(*centre, index, QALConfig::getZoom()));
    ASSERT_TRUE(tour::settle());
    QALReportStyle* frame = list->builtPage(index);
    ASSERT_NE(frame, nullptr);
    auto* card = frame->findChild<QALAcousticsImagerCard*>();
    ASSERT_NE(card, nullptr);
    QWidget* tool = card->toolRow()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).value(1);
    ASSERT_NE(tool, nullptr);
    QGraphicsProxyWidget* proxy = tool->window()->graphicsProxyWidget();
    ASSERT_NE(proxy, nullptr);
    const QPoint onView = list->mapFromScene(proxy->mapToScene(QPointF(tool->mapTo(tool->window(),
                                                                                    tool->rect().center()))));
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + onView.y() - list->viewport()->height() / 2);
    ASSERT_TRUE(tour::settle());
    const QPoint centreOnView = list->mapFromScene(
        proxy->mapToScene(QPointF(tool->mapTo(tool->window(), tool->rect().center()))));
    ASSERT_TRUE(list->viewport()->rect().contains(centreOnView));
    QALTooltip* tip = QALTooltip::of(tool);
    ASSERT_NE(tip, nullptr);
    // The face may cut the chosen palette: the tip names it whole.
    restOn(list->viewport(), qalTr(QStringLiteral("声像颜色")) + ": " + qalTr(qalLabel(photo->nephogramColor())),
           "image card palette", centreOnView);
}

// The data panel's search kind, cut in German: the pointer on its text shows
// the whole kind.
TEST_F(TourToolTips, CutSearchKindShowsItsWholeText)
{
    QALDataController* centre = QALDataController::to();
    ASSERT_NE(centre, nullptr);
    importSamples(*centre);
    ASSERT_FALSE(HasFatalFailure());
    centre->filterType.set(QALImportedDataFilterType::assertName);
    ASSERT_TRUE(tour::switchLanguage(QStringLiteral("de_DE")));
    auto* search = tour::find<QALDataListToolSearchWidget>(window.get());
    ASSERT_NE(search, nullptr);
    QALSelectFilterBox* box = search->selectBox();
    auto* text = box->findChild<QALText*>();
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(tour::waitFor([&] { return text->isElided(); })) << text->text().toStdString();
    restOn(box, text->text(), "cut search kind", text->geometry().center());
    tour::setSwitchedFrom({});
}

// The menus are windows of their own as the tips are: around their card the
// screen shows a shadow or what lies beneath, never black.
TEST_F(TourToolTips, MenusShowNoBlackAroundTheirCard)
{
    auto* button = tour::find<QALAPPBarUserMenuButton>(window.get());
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_TRUE(tour::waitFor([] { return QALPopupMenu::current() && QALPopupMenu::current()->isVisible(); }));
    QALPopupMenu* menu = QALPopupMenu::current();
    ASSERT_TRUE(tour::windowsExposed() && tour::settle()); // mapped and painted by X
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    tour::savePicture(screen, QStringLiteral("menu_user"));
    const QMarginsF s = QALPopupShadow::windowMargins();
    const QRect card =
        menu->geometry().marginsRemoved(QMargins(int(s.left()), int(s.top()), int(s.right()), int(s.bottom())));
    EXPECT_EQ(blackAround(screen, menu->geometry(), card), 0) << "black pixels around the menu's card";
    menu->close();
}

} // namespace
