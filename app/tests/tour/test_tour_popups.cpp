// Every pop-up the program opens beside a control lies on the screen, with
// the window filling the screen's available area: the title bar's menus at
// the right edge, a tool tip there, the record list's date filter (its
// calendar and both time lists, opened from boxes at the screen's foot) and
// a select list of a report page at the foot of the report's view. Each is
// opened by a press and a release where the screen shows its control; the
// time list's OK is clicked where the screen shows it and takes the time.

#include "tour_support.h"

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "pages/homepage/project/qal_project_menu_button.h"
#include "pages/homepage/qal_app_bar_title_widget.h"
#include "pages/homepage/qal_home_page.h"
#include "pages/homepage/qal_popup_menu.h"
#include "pages/workpage/import/qal_datalist_tool_menu.h"
#include "pages/workpage/report/page/qal_report_page_list_widget.h"
#include "pages/workpage/report/style/qal_report_style.h"
#include "utils/button/qal_elevated_button.h"
#include "utils/button/qal_icon_button.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/modal_window/qal_modal_win_widget.h"
#include "utils/qal_navigator.h"
#include "utils/theme/qal_theme.h"
#include "utils/tooltip/qal_tooltip.h"
#include "utils/widget/qal_datetime_range_picker.h"
#include "utils/widget/qal_select_box_base.h"

#include "testsupport/watchdog.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string popupTourRect(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
           + std::to_string(r.height());
}

class TourPopups : public tour::Program {
protected:
    TourPopups() { hostsWindow = true; }

    QRect room() const { return window->screen()->availableGeometry(); }

    // `r` (global) lies on the screen's available area.
    void onTheScreen(const QRect& r, const std::string& what)
    {
        EXPECT_TRUE(room().contains(r)) << what << " at " << popupTourRect(r) << ", the screen's available area "
                                        << popupTourRect(room());
    }

    // `w` lies on the screen and the screen shows it there, not something
    // above it, at its middle.
    void reachable(QWidget* w, const std::string& what)
    {
        ASSERT_NE(w, nullptr) << what;
        onTheScreen(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()), what);
        QWidget* hit = QApplication::widgetAt(w->mapToGlobal(w->rect().center()));
        EXPECT_TRUE(hit && (hit == w || w->isAncestorOf(hit))) << what << " is not what the screen shows there";
    }

    // A press and a release at `global`, given to `w`'s window as the
    // window system gives them: the window hands them to what it shows there.
    static void pressAndRelease(QWidget* w, const QPoint& global)
    {
        ASSERT_NE(w, nullptr);
        QWindow* handle = w->window()->windowHandle();
        ASSERT_NE(handle, nullptr);
        const QPoint local = handle->mapFromGlobal(global);
        QTest::mousePress(handle, Qt::LeftButton, {}, local);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, local);
    }
    static void clickOnScreen(QWidget* w)
    {
        ASSERT_NE(w, nullptr);
        pressAndRelease(w, w->mapToGlobal(w->rect().center()));
    }

    void lookAtTheScreen(const QString& name)
    {
        ASSERT_TRUE(tour::windowsExposed() && tour::settle());
        QImage screen;
        {
            const testsupport::WatchdogPause own;
            screen = window->screen()->grabWindow(0).toImage();
        }
        tour::savePicture(screen, QStringLiteral("popups_") + name);
    }

    // The time list of `box`, opened by a click on the box, lies on the
    // screen beside it; a row of its hour wheel and its OK, clicked where
    // the screen shows them, set the box to `hour` o'clock.
    void pickHour(QALTimePickBox* box, int hour, const QString& name)
    {
        const std::string what = name.toStdString();
        ASSERT_NO_FATAL_FAILURE(reachable(box, what + "'s box"));
        ASSERT_NO_FATAL_FAILURE(clickOnScreen(box));
        ASSERT_TRUE(tour::waitFor([&] { return box->popup() && box->popup()->isVisible(); }))
            << what << ": no time list";
        ASSERT_TRUE(tour::windowsExposed() && tour::settle());
        QWidget* list = box->popup();
        const QRect boxOnScreen(box->mapToGlobal(QPoint(0, 0)), box->size());
        const QRect listOnScreen = list->frameGeometry();
        onTheScreen(listOnScreen, what + "'s time list");
        EXPECT_FALSE(listOnScreen.intersects(boxOnScreen))
            << what << ": the time list at " << popupTourRect(listOnScreen) << " covers its box at "
            << popupTourRect(boxOnScreen);
        ASSERT_NO_FATAL_FAILURE(lookAtTheScreen(name));

        const auto wheels = list->findChildren<QListWidget*>();
        ASSERT_EQ(wheels.size(), 3) << what;
        QListWidget* hours = wheels.first();
        const QRect row = hours->visualItemRect(hours->item(hour));
        ASSERT_TRUE(hours->viewport()->rect().contains(row.center())) << what << ": the hour " << hour << " is not shown";
        ASSERT_NO_FATAL_FAILURE(pressAndRelease(list, hours->viewport()->mapToGlobal(row.center())));
        ASSERT_TRUE(tour::waitFor([&] { return box->pending().hour() == hour; }))
            << what << ": the hour clicked is not picked (" << box->pending().toString().toStdString() << ")";
        auto* ok = list->findChild<QALElevatedButton*>(QStringLiteral("确定"));
        ASSERT_NO_FATAL_FAILURE(reachable(ok, what + "'s OK"));
        ASSERT_NO_FATAL_FAILURE(clickOnScreen(ok));
        ASSERT_TRUE(tour::waitFor([&] { return !box->popup(); })) << what << ": the time list stays";
        EXPECT_EQ(box->text(), QTime(hour, 0).toString(QStringLiteral("HH:mm:ss"))) << what;
    }
};

TEST_F(TourPopups, EveryPopUpOpenedAtTheScreensEdgeLiesOnIt)
{
    ASSERT_TRUE(tour::windowsExposed());
    window->setGeometry(room());
    ASSERT_TRUE(tour::waitFor([&] { return window->frameGeometry() == room(); }))
        << "the window at " << popupTourRect(window->frameGeometry()) << " does not fill the screen's "
        << popupTourRect(room());
    ASSERT_NO_FATAL_FAILURE(tour::chooseGeneration(false));
    window->activateWindow();
    ASSERT_TRUE(tour::waitFor([&] { return window->isActiveWindow(); })) << "the window never became active";
    QALDataController* centre = QALDataController::to();
    ASSERT_NE(centre, nullptr);
    const QStringList paths = samplesOf(false);
    if (paths.isEmpty())
        GTEST_SKIP();
    importSamples(*centre, paths);
    ASSERT_FALSE(HasFatalFailure());
    QALOverlay::removeGroup(QStringLiteral("QALErrorListMsg"), false);
    ASSERT_TRUE(tour::windowsExposed() && tour::settle());

    // The title bar's menus, from its buttons at the right edge.
    auto* home = qobject_cast<QALHomePage*>(QALNavigator::current());
    ASSERT_NE(home, nullptr);
    const QMarginsF s = QALPopupShadow::margins();
    const QMargins shadow(qRound(s.left()), qRound(s.top()), qRound(s.right()), qRound(s.bottom()));
    const struct {
        QWidget* button;
        const char* what;
    } menus[] = {{tour::find<QALAPPBarUserMenuButton>(home), "the title bar's menu"},
                 {tour::find<QALProjectMenuButton>(home), "the folder's menu"}};
    for (const auto& m : menus) {
        ASSERT_NO_FATAL_FAILURE(reachable(m.button, m.what));
        ASSERT_NO_FATAL_FAILURE(clickOnScreen(m.button));
        ASSERT_TRUE(tour::waitFor([] { return QALPopupMenu::current() && QALPopupMenu::current()->isVisible(); }))
            << m.what;
        ASSERT_TRUE(tour::windowsExposed());
        onTheScreen(QALPopupMenu::current()->geometry().marginsRemoved(shadow), m.what);
        for (auto* entry : QALPopupMenu::current()->findChildren<QALElevatedButton*>())
            reachable(entry, std::string("an entry of ") + m.what);
        QALPopupMenu::current()->close();
        ASSERT_TRUE(tour::waitFor([] { return !QALPopupMenu::current(); }));
    }

    // A tool tip at the right edge: the window's close button's, under the
    // real pointer.
    auto* title = tour::find<QALAPPBarTitleWidget>(home);
    ASSERT_NE(title, nullptr);
    QALIconButton* closeButton = title->closeButton();
    ASSERT_NE(QALTooltip::of(closeButton), nullptr);
    QCursor::setPos(closeButton->mapToGlobal(closeButton->rect().center()));
    ASSERT_TRUE(tour::waitFor([] { return QALTooltip::visibleCard() != nullptr; })) << "no tip on the close button";
    ASSERT_TRUE(tour::windowsExposed());
    {
        const QMarginsF w = QALPopupShadow::windowMargins();
        const QRect face = QALTooltip::visibleCard()->geometry().marginsRemoved(
            QMargins(int(w.left()), int(w.top()), int(w.right()), int(w.bottom())));
        onTheScreen(face, "the close button's tip");
    }
    ASSERT_NO_FATAL_FAILURE(lookAtTheScreen(QStringLiteral("01_tip")));
    QCursor::setPos(window->mapToGlobal(QPoint(window->width() / 2, window->height() / 2)));
    QALTooltip::hideCard();

    // The record list's date filter: its window and calendar on the screen;
    // both time lists open from boxes at the screen's foot and take a time.
    const QDate today = centre->clock().date();
    centre->filterStartDate.set(QDateTime(today, QTime(0, 0)));
    centre->filterEndDate.set(QDateTime(today, QTime(0, 0)));
    centre->filterStartTime.set(QALDateTimeRangePicker::timeOnEpochDay(QTime(10, 0)));
    centre->filterEndTime.set(QALDateTimeRangePicker::timeOnEpochDay(QTime(12, 0)));
    auto* tools = tour::find<QALDataListToolMenuWidget>(window.get());
    ASSERT_NE(tools, nullptr);
    ASSERT_NO_FATAL_FAILURE(reachable(tools->timeFilterButton(), "the date filter's button"));
    ASSERT_NO_FATAL_FAILURE(clickOnScreen(tools->timeFilterButton()));
    ASSERT_TRUE(tour::waitFor([] { return tour::overlayShown(QALDataListToolMenuWidget::dateTimeGroupKey); }));
    ASSERT_TRUE(tour::settle());
    auto* picker = tour::find<QALDateTimeRangePicker>(window.get());
    ASSERT_NE(picker, nullptr);
    auto* dialog = tour::find<QALModalWinWidget>(window.get());
    ASSERT_NE(dialog, nullptr);
    onTheScreen(QRect(dialog->mapToGlobal(QPoint(0, 0)), dialog->size()), "the date filter's window");
    onTheScreen(QRect(picker->calendar()->mapToGlobal(QPoint(0, 0)), picker->calendar()->size()), "the calendar");
    ASSERT_NO_FATAL_FAILURE(lookAtTheScreen(QStringLiteral("02_date_filter")));
    ASSERT_NO_FATAL_FAILURE(pickHour(picker->startBox(), 11, QStringLiteral("03_start_time")));
    ASSERT_NO_FATAL_FAILURE(pickHour(picker->endBox(), 13, QStringLiteral("04_end_time")));
    QALElevatedButton* confirm = nullptr;
    for (auto* b : picker->findChildren<QALElevatedButton*>(QStringLiteral("确定")))
        if (b->isVisible())
            confirm = b;
    ASSERT_NO_FATAL_FAILURE(reachable(confirm, "the date filter's OK"));
    ASSERT_NO_FATAL_FAILURE(clickOnScreen(confirm));
    ASSERT_TRUE(tour::waitFor([] { return !tour::overlayShown(QALDataListToolMenuWidget::dateTimeGroupKey); }));
    EXPECT_EQ(centre->filterStartTime.get().time(), QTime(11, 0));
    EXPECT_EQ(centre->filterEndTime.get().time(), QTime(13, 0));
    // The filter off again, by its own button: the samples are not of today.
    ASSERT_NO_FATAL_FAILURE(clickOnScreen(tools->clearTimeButton()));
    ASSERT_TRUE(tour::waitFor([&] { return !centre->getViewDataList().isEmpty(); }));
    ASSERT_TRUE(tour::settle());

    // A select list of a report page (a widget of the view's scene), its
    // box at the foot of the report's view: above the box, on the screen.
    const auto items = centre->getViewDataList();
    ASSERT_FALSE(items.isEmpty());
    const QALBaseData* record = items.first().data.get();
    const int page = tour::detailPageOf(*centre, record);
    centre->jumpToRecord(record);
    ASSERT_TRUE(tour::landedAt(*centre, page, QALConfig::getZoom()));
    QALReportPageListWiget* view = tour::reportView();
    ASSERT_NE(view, nullptr);
    const auto firstBox = [&]() -> QALSelectBoxBase* {
        QALReportStyle* frame = view->builtPage(page);
        for (QALSelectBoxBase* b : frame ? frame->findChildren<QALSelectBoxBase*>() : QList<QALSelectBoxBase*>())
            if (b->isVisible())
                return b;
        return nullptr;
    };
    const auto drawn = [&](QWidget* w) {
        QGraphicsProxyWidget* proxy = w->window()->graphicsProxyWidget();
        const QRectF inTop(w->mapTo(w->window(), QPoint(0, 0)), w->size());
        return view->mapFromScene(proxy->mapToScene(inTop)).boundingRect();
    };
    ASSERT_NE(firstBox(), nullptr) << "no select box on the record's page";
    const QRect inView = drawn(firstBox());
    QScrollBar* down = view->verticalScrollBar();
    down->setValue(down->value() + inView.bottom() - (view->viewport()->height() - 12));
    ASSERT_TRUE(tour::settle());
    QALSelectBoxBase* box = firstBox();
    ASSERT_NE(box, nullptr);
    const QRect boxInView = drawn(box);
    ASSERT_TRUE(view->viewport()->rect().contains(boxInView)) << "the box at " << popupTourRect(boxInView);
    const QRect boxOnScreen(view->viewport()->mapToGlobal(boxInView.topLeft()), boxInView.size());
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, boxInView.center());
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, boxInView.center());
    ASSERT_TRUE(tour::waitFor([&] { return box->isOpen() && box->popup() && box->popup()->isVisible(); }))
        << "the report page's select list did not open";
    ASSERT_TRUE(tour::settle());
    const QRect list(box->popup()->mapToGlobal(QPoint(0, 0)), box->popup()->size());
    onTheScreen(list, "the report page's select list");
    EXPECT_FALSE(list.intersects(boxOnScreen))
        << "the select list at " << popupTourRect(list) << " covers its box at " << popupTourRect(boxOnScreen);
    ASSERT_NO_FATAL_FAILURE(lookAtTheScreen(QStringLiteral("05_select_list")));
    QALOverlay::removeGroup(QStringLiteral("QALAttachedPopup"), false);
    EXPECT_TRUE(tour::waitFor([&] { return !box->isOpen(); }));
}

} // namespace
