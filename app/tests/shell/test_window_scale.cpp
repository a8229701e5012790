// The main window is placed and sized in logical units: Qt draws them at its
// screen's scale, so nothing here scales them again. A screen smaller than
// the window at its scale takes the window whole.

#include "app/app_entry.h"
#include "qal_start_up.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

TEST(WindowScale, TheWindowIsSizedInLogicalUnitsWithinItsScreen)
{
    const QPoint origin(10, 10);
    const QSize size(QALStartUp::kWindowWidth, QALStartUp::kWindowHeight);
    const struct {
        const char* what;
        QRect available;
        QRect expected;
    } cases[] = {
        {"room enough", QRect(0, 0, 1920, 1040), QRect(10, 10, 1280, 720)},
        // A 2880 x 1620 screen at 200 %, or 1920 x 1080 at 150 %: the same.
        {"a large screen at its scale", QRect(0, 0, 1440, 790), QRect(10, 10, 1280, 720)},
        // 1366 x 768 at 125 %: the window takes the screen's room, on it.
        {"a small screen at its scale", QRect(0, 0, 1093, 614), QRect(0, 0, 1093, 614)},
        {"a small screen's room beside a panel", QRect(48, 0, 1045, 590), QRect(48, 0, 1045, 590)},
        {"room in one direction only", QRect(0, 0, 1920, 614), QRect(10, 0, 1280, 614)},
        {"room unknown", QRect(), QRect(10, 10, 1280, 720)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QALStartUp::windowGeometry(origin, size, c.available), c.expected) << c.what;
}

// The host's call takes the room of the screen at the origin; the screen's
// DPI is Qt's to apply, never the program's.
TEST(WindowScale, TheHostsWindowFollowsItsScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QSize size(QALStartUp::kWindowWidth, QALStartUp::kWindowHeight);
    EXPECT_EQ(appWindowGeometry(QPoint(10, 10), size),
              QALStartUp::windowGeometry(QPoint(10, 10), size, screen->availableGeometry()));
}

} // namespace
