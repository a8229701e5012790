// The whole window at the screen's scale: on a 144-DPI screen every control,
// icon and text is drawn at 1.5 times its size on a 96-DPI screen, nothing
// cut, and the window opens at its logical size. The X runs give the screen
// its DPI as the X server tells it (TARVIK_TOUR_DPI names the DPI of the
// server, so that the scale expected is not Qt's own word).

#include "tour_support.h"

#include "app/app_entry.h"
#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "pages/homepage/project/qal_project_menu_button.h"
#include "pages/homepage/qal_app_bar_title_widget.h"
#include "pages/homepage/qal_home_page.h"
#include "pages/homepage/qal_popup_menu.h"
#include "pages/homepage/qal_version_select_page.h"
#include "pages/workpage/report/style/qal_report_style.h"
#include "qal_start_up.h"
#include "utils/button/qal_elevated_button.h"
#include "utils/button/qal_icon_button.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/modal_window/qal_modal_win_widget.h"
#include "utils/qal_navigator.h"
#include "utils/widget/qal_text.h"

#include "testsupport/watchdog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

// The scale the screen asks for: its DPI over 96.
double screenScale()
{
    bool ok = false;
    const double dpi = qEnvironmentVariable("TARVIK_TOUR_DPI").toDouble(&ok);
    return ok && dpi > 0 ? dpi / 96.0 : 1.0;
}

// What the user sees of `w`: its pixels on the screen's device.
QImage onScreen(QWidget* w)
{
    const testsupport::WatchdogPause own;
    return w->grab().toImage();
}

// `w` as a 96-DPI screen draws it: its logical size, one pixel a unit.
QImage atScaleOne(QWidget* w)
{
    const testsupport::WatchdogPause own;
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.0);
    image.fill(Qt::white);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

// The rows of `band` (a part of `image`, in its pixels) that hold ink: a
// pixel darker than `below` (grey level). The height of the text drawn
// there, from its first inked row to its last.
int inkHeight(const QImage& image, const QRect& band, int below)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRect r = band.intersected(rgb.rect());
    int first = -1, last = -1;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(rgb.pixel(x, y)) < below) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

QRect scaledRect(const QRect& r, double s)
{
    return QRect(int(std::floor(r.left() * s)), int(std::floor(r.top() * s)), int(std::ceil(r.width() * s)),
                 int(std::ceil(r.height() * s)));
}

class TourScreenScale : public tour::Program {
protected:
    QString prefix() const { return QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()); }

    // `w` is drawn at the screen's scale: its picture on the device is its
    // logical size times the scale, and the text in `band` (logical, in
    // `w`) stands that much taller than a 96-DPI screen draws it.
    void drawnAtScale(QWidget* w, const QRect& band, int below, const char* what)
    {
        const double s = screenScale();
        const QImage device = onScreen(w);
        const QImage logical = atScaleOne(w);
        EXPECT_NEAR(device.width(), w->width() * s, 1.0) << what << ": its width in device pixels";
        EXPECT_NEAR(device.height(), w->height() * s, 1.0) << what << ": its height in device pixels";
        const int at96 = inkHeight(logical, band, below);
        const int here = inkHeight(device, scaledRect(band, device.width() / double(std::max(1, w->width()))), below);
        ASSERT_GT(at96, 4) << what << ": no text found where it is drawn";
        // Glyphs and line gaps are rounded to whole pixels at each size: a
        // few pixels either way over a block of lines.
        EXPECT_NEAR(here, at96 * s, 2.0 + 0.05 * at96 * s) << what << ": its text is " << here << " device pixels tall, " << at96
                                             << " at 96 DPI";
        std::printf("%s: %dx%d device pixels (%dx%d logical), text %d px tall (%d at 96 DPI)\n", what, device.width(),
                    device.height(), w->width(), w->height(), here, at96);
    }
};

TEST_F(TourScreenScale, StartPageAndReport)
{
    const double s = screenScale();
    // The screen's scale reaches the program from the X server.
    EXPECT_NEAR(window->devicePixelRatioF(), s, 0.01);
    // The window opens at its logical size, drawn at the screen's scale:
    // 1920 x 1080 device pixels at 144 DPI.
    const QSize opening = appWindowGeometry(QPoint(10, 10), QSize(QALStartUp::kWindowWidth, QALStartUp::kWindowHeight)).size();
    EXPECT_EQ(opening, QSize(QALStartUp::kWindowWidth, QALStartUp::kWindowHeight));
    EXPECT_EQ(window->minimumSize(), opening);
    ASSERT_TRUE(tour::windowsExposed() && tour::settle());

    // The start page: a card and its title.
    auto* start = qobject_cast<QALVersionSelectPage*>(QALNavigator::current());
    ASSERT_NE(start, nullptr);
    QALVersionButton* card = start->secondGenerationButton();
    ASSERT_NE(card, nullptr);
    // The title and description stand below the card's picture, dark on
    // its light face.
    drawnAtScale(card, QRect(20, card->height() * 3 / 5, card->width() - 40, card->height() * 2 / 5 - 30), 110,
                 "start card");
    tour::shot(window.get(), prefix() + "_01_start");

    ASSERT_NO_FATAL_FAILURE(tour::chooseGeneration(false));
    ASSERT_TRUE(tour::settle());
    auto* tabs = tour::find<QALTabBarWidget>(window.get());
    ASSERT_NE(tabs, nullptr);
    QWidget* tab = tabs->tab(0);
    ASSERT_NE(tab, nullptr);
    drawnAtScale(tab, tab->rect(), 128, "title bar tab");

    // A report page with its measurement.
    QALDataController* centre = QALDataController::to();
    ASSERT_NE(centre, nullptr);
    const QStringList paths = samplesOf(false);
    if (paths.isEmpty())
        GTEST_SKIP();
    importSamples(*centre, paths);
    ASSERT_FALSE(HasFatalFailure());
    const auto items = centre->getViewDataList();
    ASSERT_FALSE(items.isEmpty());
    const QALBaseData* record = items.first().data.get();
    const int page = tour::detailPageOf(*centre, record);
    centre->jumpToRecord(record);
    ASSERT_TRUE(tour::landedAt(*centre, page, QALConfig::getZoom()));
    ASSERT_TRUE(tour::settle());
    QALReportPageListWiget* view = tour::reportView();
    ASSERT_NE(view, nullptr);
    QALReportStyle* frame = view->builtPage(page);
    ASSERT_NE(frame, nullptr);
    // A text of the page, as the view shows it.
    QALText* text = nullptr;
    for (QALText* t : frame->findChildren<QALText*>())
        if (!text && t->isVisible() && !t->text().trimmed().isEmpty())
            text = t;
    ASSERT_NE(text, nullptr);
    QGraphicsProxyWidget* proxy = view->proxyOf(page);
    const QRectF inPage(text->mapTo(frame, QPoint(0, 0)), text->size());
    const QRect inView = view->mapFromScene(proxy->mapToScene(inPage)).boundingRect().intersected(view->viewport()->rect());
    ASSERT_FALSE(inView.isEmpty()) << "the page's text \"" << text->text().toStdString() << "\" is not in view";
    drawnAtScale(view->viewport(), inView, 140, "report page");
    tour::shot(window.get(), prefix() + "_02_report");
}

// A screen smaller than the window's design at its scale: 1366 x 768 at
// 120 DPI is 1093 x 614 logical. The window the host makes lies whole on the
// screen, and what the user needs to reach (the title bar's buttons, the
// Report tab, the folder and menu buttons, the settings behind the menu)
// stands where the screen shows it and answers a click there.
class TourSmallScreen : public TourScreenScale {
protected:
    TourSmallScreen() { hostsWindow = true; }

    QRect room() const { return window->screen()->availableGeometry(); }

    // `w` lies on the screen, and the screen shows it, not something above
    // it, at its middle.
    void reachable(QWidget* w, const char* what)
    {
        ASSERT_NE(w, nullptr) << what;
        const QRect onScreen(w->mapToGlobal(QPoint(0, 0)), w->size());
        EXPECT_TRUE(room().contains(onScreen)) << what << " at " << onScreen.x() << "," << onScreen.y() << " "
                                               << onScreen.width() << "x" << onScreen.height() << ", the screen "
                                               << room().width() << "x" << room().height();
        QWidget* hit = QApplication::widgetAt(w->mapToGlobal(w->rect().center()));
        EXPECT_TRUE(hit && (hit == w || w->isAncestorOf(hit))) << what << " is not what the screen shows there";
    }

    // A press and a release where the screen shows `w`'s middle, given to
    // the window there as the window system gives them: the window hands
    // them to what it shows at that point.
    void clickOnScreen(QWidget* w)
    {
        ASSERT_NE(w, nullptr);
        const QPoint at = w->mapToGlobal(w->rect().center());
        QWindow* handle = w->window()->windowHandle();
        ASSERT_NE(handle, nullptr);
        const QPoint local = handle->mapFromGlobal(at);
        QTest::mousePress(handle, Qt::LeftButton, {}, local);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, local);
    }

    void lookAtTheScreen(const QString& name)
    {
        ASSERT_TRUE(tour::windowsExposed() && tour::settle());
        QImage screen;
        {
            const testsupport::WatchdogPause own;
            screen = window->screen()->grabWindow(0).toImage();
        }
        tour::savePicture(screen, prefix() + QLatin1Char('_') + name);
    }
};

TEST_F(TourSmallScreen, TheWindowLiesOnTheScreenAndItsMenusAnswer)
{
    // At the screen's scale, as the program sets it.
    EXPECT_NEAR(window->devicePixelRatioF(), screenScale(), 0.01);
    ASSERT_TRUE(tour::windowsExposed() && tour::settle());
    EXPECT_TRUE(room().contains(window->frameGeometry()))
        << "the window at " << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
        << window->frameGeometry().width() << "x" << window->frameGeometry().height() << ", the screen "
        << room().width() << "x" << room().height();
    EXPECT_LE(window->minimumWidth(), room().width());
    EXPECT_LE(window->minimumHeight(), room().height());

    ASSERT_NO_FATAL_FAILURE(tour::chooseGeneration(false));
    auto* home = qobject_cast<QALHomePage*>(QALNavigator::current());
    ASSERT_NE(home, nullptr);
    ASSERT_NO_FATAL_FAILURE(lookAtTheScreen(QStringLiteral("01_home")));
    auto* title = tour::find<QALAPPBarTitleWidget>(home);
    ASSERT_NE(title, nullptr);
    reachable(title->minimizeButton(), "the minimise button");
    reachable(title->maximizeButton(), "the maximise button");
    reachable(title->closeButton(), "the close button");
    auto* tabs = tour::find<QALTabBarWidget>(home);
    ASSERT_NE(tabs, nullptr);
    reachable(tabs->tab(0), "the Report tab");
    auto* folder = tour::find<QALProjectMenuButton>(home);
    reachable(folder, "the folder button");
    auto* menuButton = tour::find<QALAPPBarUserMenuButton>(home);
    reachable(menuButton, "the menu button");
    ASSERT_FALSE(HasFailure());

    // The folder's menu, whole on the screen.
    ASSERT_NO_FATAL_FAILURE(clickOnScreen(folder));
    ASSERT_TRUE(tour::waitFor([] { return QALPopupMenu::current() && QALPopupMenu::current()->isVisible(); }));
    EXPECT_TRUE(room().intersects(QALPopupMenu::current()->geometry()));
    for (auto* entry : QALPopupMenu::current()->findChildren<QALElevatedButton*>())
        reachable(entry, "an entry of the folder's menu");
    QALPopupMenu::current()->close();
    ASSERT_TRUE(tour::waitFor([] { return !QALPopupMenu::current(); }));

    // The settings, through the menu.
    ASSERT_NO_FATAL_FAILURE(clickOnScreen(menuButton));
    ASSERT_TRUE(tour::waitFor([] { return QALPopupMenu::current() && QALPopupMenu::current()->isVisible(); }));
    ASSERT_NO_FATAL_FAILURE(lookAtTheScreen(QStringLiteral("02_menu")));
    QALElevatedButton* settings = nullptr;
    for (auto* entry : QALPopupMenu::current()->findChildren<QALElevatedButton*>())
        if (entry->options().icon == QStringLiteral("images/settings.png"))
            settings = entry;
    reachable(settings, "the menu's settings entry");
    ASSERT_NO_FATAL_FAILURE(clickOnScreen(settings));
    ASSERT_TRUE(tour::waitFor([] { return tour::overlayShown(QStringLiteral("settingDialog")); }));
    ASSERT_NO_FATAL_FAILURE(lookAtTheScreen(QStringLiteral("03_settings")));
    auto* dialog = tour::find<QALModalWinWidget>(window.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(room().contains(QRect(dialog->mapToGlobal(QPoint(0, 0)), dialog->size())));
    QALOverlay::removeGroup(QStringLiteral("settingDialog"), false);
    EXPECT_TRUE(tour::waitFor([] { return !QALOverlay::hasGroup(QStringLiteral("settingDialog")); }));
}

} // namespace
