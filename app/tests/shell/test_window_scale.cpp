// The main window is placed and sized in logical units, scaled to the DPI of
// its screen, as the system would size any window.

#include "app/app_entry.h"
#include "qal_start_up.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

TEST(WindowScale, TheWindowIsSizedInLogicalUnitsAtTheScreensScale)
{
    const QPoint origin(10, 10);
    const QSize size(QALStartUp::kWindowWidth, QALStartUp::kWindowHeight);
    const struct {
        const char* what;
        double dpi;
        QRect available;
        QRect expected;
    } cases[] = {
        {"96 DPI", 96, QRect(0, 0, 1920, 1040), QRect(10, 10, 1280, 720)},
        {"144 DPI", 144, QRect(0, 0, 2560, 1400), QRect(15, 15, 1920, 1080)},
        {"125 %, truncated", 120, QRect(0, 0, 2560, 1400), QRect(12, 12, 1600, 900)},
        {"200 %", 192, QRect(0, 0, 3840, 2100), QRect(20, 20, 2560, 1440)},
        {"144 DPI on a screen with less room", 144, QRect(0, 0, 1920, 1040), QRect(15, 15, 1920, 1040)},
        {"never below the logical size", 96, QRect(0, 0, 800, 600), QRect(10, 10, 1280, 720)},
        {"room unknown", 144, QRect(), QRect(15, 15, 1920, 1080)},
        {"no DPI told", 0, QRect(0, 0, 1920, 1040), QRect(10, 10, 1280, 720)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QALStartUp::scaledWindowGeometry(origin, size, c.dpi, c.available), c.expected) << c.what;
}

// The host's call takes the DPI and the room of the screen at the origin.
TEST(WindowScale, TheHostsWindowFollowsItsScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QSize size(QALStartUp::kWindowWidth, QALStartUp::kWindowHeight);
    EXPECT_EQ(appWindowGeometry(QPoint(10, 10), size),
              QALStartUp::scaledWindowGeometry(QPoint(10, 10), size, screen->logicalDotsPerInch(),
                                               screen->availableGeometry()));
}

} // namespace
