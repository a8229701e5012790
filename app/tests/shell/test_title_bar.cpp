/*
 * Drives real widgets with mouse and enter events and checks what the user would see: the maximise
 * tooltip, the place of popup menus, the collapsing data bar and the close button's face. Tests
 * that click first show their window and wait until it is exposed. Changes of window state and
 * layout arrive through the event loop, so they are checked with the TRY_ macros, while direct
 * effects are checked at once. The collapse status is a process-wide setting, set before the page
 * is built.
 */
#include "cfg/qal_config.h"
#include "pages/homepage/project/qal_project_menu_button.h"
#include "pages/homepage/qal_app_bar_title_widget.h"
#include "pages/homepage/qal_home_page.h"
#include "pages/homepage/qal_popup_menu.h"
#include "pages/workpage/qal_work_page.h"
#include "utils/theme/qal_theme.h"
#include "utils/tooltip/qal_tooltip.h"
#include "testsupport/qt_try.h"
#include "testsupport/qt_wait.h"

#include <QMainWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(TitleBar, DoubleClickMaximisesAndTheTooltipFollowsTheWindowState)
{
    QMainWindow window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    auto* bar = new QALAPPBarTitleWidget(false);
    // The window takes ownership of the bar, so the test does not delete it.
    window.setCentralWidget(bar);
    window.resize(1280, 720);
    window.show();
    ASSERT_TRUE(testsupport::waitForWindowExposed(&window));
    EXPECT_TRUE(bar->showMaximizeTip.get());
    EXPECT_EQ(QALTooltip::of(bar->maximizeButton())->message(), "最大化");

    QTest::mouseDClick(bar->windowBar(), Qt::LeftButton, {}, QPoint(300, 16));
    TRY_ASSERT_TRUE(window.isMaximized());
    EXPECT_FALSE(bar->showMaximizeTip.get());
    EXPECT_EQ(QALTooltip::of(bar->maximizeButton())->message(), "恢复");

    // A change made by the system is followed too.
    window.showNormal();
    // showNormal goes past the bar, so the flag has to follow the window's state and not the bar's
    // own double click.
    TRY_ASSERT_TRUE(bar->showMaximizeTip.get());
    EXPECT_EQ(QALTooltip::of(bar->maximizeButton())->message(), "最大化");
}

// Both home pages carry the user menu, but only the newer one has a project menu. The search
// covers all descendants, so a button added twice anywhere in the page would fail too.
TEST(TitleBar, MenusOfEachGeneration)
{
    QALHomePage v1;
    QALHomeV0Page v0;
    EXPECT_EQ(v1.findChildren<QALAPPBarUserMenuButton*>().size(), 1);
    EXPECT_EQ(v0.findChildren<QALAPPBarUserMenuButton*>().size(), 1);
    EXPECT_EQ(v1.findChildren<QALProjectMenuButton*>().size(), 1);
    EXPECT_TRUE(v0.findChildren<QALProjectMenuButton*>().isEmpty());
}

// The two menus at the right end of a window that fills the screen open
// towards the left, inside the screen; where there is room they open
// towards the right of their button.
TEST(TitleBar, MenusStayInsideTheScreen)
{
    QMainWindow window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    auto* home = new QALHomePage;
    window.setCentralWidget(home);
    const QRect screen = window.screen()->availableGeometry();
    window.setGeometry(screen);
    window.show();
    ASSERT_TRUE(testsupport::waitForWindowExposed(&window));
    // The popup's window is larger than the card the user sees, by a margin for the shadow on each
    // side. The margins are rounded to whole pixels to compare with window geometry.
    const QMarginsF shadow = QALPopupShadow::margins();
    const QMargins margins(qRound(shadow.left()), qRound(shadow.top()), qRound(shadow.right()),
                           qRound(shadow.bottom()));
    QList<QWidget*> buttons{home->findChild<QALAPPBarUserMenuButton*>(), home->findChild<QALProjectMenuButton*>()};
    for (QWidget* button : buttons) {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QALPopupMenu* menu = QALPopupMenu::current();
        ASSERT_NE(menu, nullptr);
        // Only the card has to stay on the screen and line up with the button; the shadow may
        // reach beyond.
        const QRect card = menu->geometry().marginsRemoved(margins);
        EXPECT_TRUE(screen.contains(card)) << card.x() << "," << card.width() << " in " << screen.width();
        const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_EQ(card.right(), at.right());
        // QRect::bottom() is the last row inside the button, so 1 leads to the first row below it
        // and 4 is the gap. A button at y 8 with height 32 ends at row 39, and its card starts at
        // 44.
        EXPECT_EQ(card.top(), at.bottom() + 1 + 4);
        // Closed before the next round, so that current() then gives the next button's menu.
        menu->close();
    }

    // A button near the left edge: below it and towards its right, as ever.
    QWidget left(nullptr, Qt::Window | Qt::FramelessWindowHint);
    left.setGeometry(screen.left(), screen.top(), 200, 100);
    auto* anchor = new QWidget(&left);
    anchor->setGeometry(10, 10, 32, 32);
    left.show();
    ASSERT_TRUE(testsupport::waitForWindowExposed(&left));
    // A card of 210 x 140 plus its shadow, as placement works with the size of the whole popup
    // window.
    const QSize size(210 + margins.left() + margins.right(), 140 + margins.top() + margins.bottom());
    // The shadow's left and top margins are added to get from the window's corner to the card's
    // corner.
    const QPoint placed = QALPopupMenu::placement(anchor, size) + QPoint(margins.left(), margins.top());
    EXPECT_EQ(placed, anchor->mapToGlobal(QPoint(0, anchor->height() + 4)));
}

TEST(WorkPage, CollapsedBarReplacesThePanelAndExpandsIt)
{
    QALConfig::dataBarCollapseStatus().set(false);
    QALWorkPage page;
    page.resize(1280, 600);
    page.show();
    ASSERT_TRUE(testsupport::waitForWindowExposed(&page));
    // Taken while the panel is open, to show later that the report gained the room the panel gave
    // up.
    const int reportWidth = page.reportPage()->width();
    QALConfig::dataBarCollapseStatus().set(true);
    // The slot's widget is replaced, not resized, so dataSlot() is asked again each time instead
    // of keeping a pointer.
    TRY_ASSERT_EQ(page.dataSlot()->objectName(), "collapsedBar");
    TRY_ASSERT_EQ(page.dataSlot()->width(), 40);
    TRY_ASSERT_TRUE(page.reportPage()->width() > reportWidth);
    auto* expand = page.findChild<QWidget*>("expandButton");
    ASSERT_NE(expand, nullptr);
    QTest::mouseClick(expand, Qt::LeftButton, {}, expand->rect().center());
    // The click changes the setting at once; the panel's return is the page's reaction to it and
    // may come later.
    EXPECT_FALSE(QALConfig::dataBarCollapseStatus().get());
    TRY_ASSERT_TRUE(page.dataSlot()->objectName() != "collapsedBar");
}

} // namespace

#include "pages/homepage/qal_version_select_page.h"
#include "utils/button/qal_icon_button.h"

// The version page's close button under the pointer: a light face with the
// dark cross on it, never a solid dark square that hides the cross.
TEST(VersionPage, CloseButtonShowsItsCrossUnderThePointer)
{
    QALVersionSelectPage page;
    page.resize(1280, 720);
    auto* close = page.findChild<QALIconButton*>(QStringLiteral("versionCloseButton"));
    ASSERT_NE(close, nullptr);
    // Sent directly to the button, so the result does not depend on where the real pointer is or
    // on the page being shown.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(close, &enter);
    ASSERT_EQ(close->currentImage(), QStringLiteral("images/close_window.png"));
    // Renders the button into an image even though the page was never shown.
    const QImage shot = close->grab().toImage();
    int light = 0, dark = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb c = shot.pixel(x, y);
            // Pixels that are largely transparent, such as those around rounded corners, count
            // neither as face nor as cross.
            if (qAlpha(c) < 200)
                continue;
            // Each comparison adds 0 or 1. Grays from 100 to 200, as on the smoothed edges of the
            // strokes, count for neither side.
            light += qGray(c) > 200;
            dark += qGray(c) < 100;
        }
    // The face fills most of the button; the cross is a few strokes on it.
    EXPECT_GT(light, shot.width() * shot.height() / 3) << "no light face";
    EXPECT_GT(dark, 20) << "no cross";
    // With a 32 x 32 button, more than 341 of the 1024 pixels must be light. If 600 are, the dark
    // ones must number from 21 to 199.
    EXPECT_LT(dark, light / 3) << "a dark square";
}
