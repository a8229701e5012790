// Where a pop-up opened beside a control goes, as a table: near each edge
// and corner of small and large screens, screens whose origin is not the
// desktop's, and pop-ups taller than the room on either side.

#include "utils/widget/qal_popup_placement.h"

#include <QRect>
#include <QSize>

#include <gtest/gtest.h>

#include <string>

namespace {

using Across = QALPopupPlacement::Across;
using NoRoom = QALPopupPlacement::NoRoom;

std::string placementRectText(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
           + std::to_string(r.height());
}

// 1366 x 768 at 120 DPI and 1920 x 1080 at 96 DPI as the program sees them
// (logical), a panel of 30 px at the foot; a second screen right of and
// above the first, one left of it.
const QRect kSmall(0, 0, 1093, 584);
const QRect kFullHd(0, 0, 1920, 1050);
const QRect kRightHigh(1920, -200, 1280, 1024);
const QRect kLeft(-1280, 0, 1280, 1024);
// The headless platform's screen, smaller than the program's window.
const QRect kHeadless(0, 0, 800, 600);
// The time list and its box; a title bar menu (its card).
const QSize kTimeList(300, 270);
const QSize kMenu(210, 140);

struct PlacementCase {
    const char* what;
    QRect room;
    QRect control;
    QSize popup;
    int gap;
    Across across;
    NoRoom noRoom;
    QRect expected;
};

const PlacementCase kPlacementCases[] = {
    // The time list, centred under its 300 x 40 box, 4 px off it.
    {"middle of the small screen", kSmall, QRect(400, 200, 300, 40), kTimeList, 4, Across::centred, NoRoom::keepSize,
     QRect(400, 244, 300, 270)},
    {"just fits below", kFullHd, QRect(400, 736, 300, 40), kTimeList, 4, Across::centred, NoRoom::keepSize,
     QRect(400, 780, 300, 270)},
    {"one px short below: above", kFullHd, QRect(400, 737, 300, 40), kTimeList, 4, Across::centred,
     NoRoom::keepSize, QRect(400, 463, 300, 270)},
    {"bottom left corner", kSmall, QRect(0, 540, 300, 40), kTimeList, 4, Across::centred, NoRoom::keepSize,
     QRect(0, 266, 300, 270)},
    {"bottom right corner, the box past the edge", kSmall, QRect(900, 540, 300, 40), kTimeList, 4, Across::centred,
     NoRoom::keepSize, QRect(793, 266, 300, 270)},
    {"top left corner, the box past the edge", kSmall, QRect(-50, 0, 300, 40), kTimeList, 4, Across::centred,
     NoRoom::keepSize, QRect(0, 44, 300, 270)},
    {"top right corner, a narrow box", kSmall, QRect(1000, 10, 80, 30), kTimeList, 4, Across::centred,
     NoRoom::keepSize, QRect(793, 44, 300, 270)},
    {"the picker's boxes at the foot of a full HD screen", kFullHd, QRect(1300, 990, 300, 40), kTimeList, 4,
     Across::centred, NoRoom::keepSize, QRect(1300, 716, 300, 270)},
    {"full HD, bottom right corner", kFullHd, QRect(1700, 1010, 300, 40), kTimeList, 4, Across::centred,
     NoRoom::keepSize, QRect(1620, 736, 300, 270)},
    {"a screen right of and above the first: foot and right edge", kRightHigh, QRect(3100, 760, 300, 40), kTimeList,
     4, Across::centred, NoRoom::keepSize, QRect(2900, 486, 300, 270)},
    {"a screen right of and above the first: its top", kRightHigh, QRect(2000, -200, 300, 40), kTimeList, 4,
     Across::centred, NoRoom::keepSize, QRect(2000, -156, 300, 270)},
    {"a screen left of the first: its left edge and foot", kLeft, QRect(-1300, 1000, 300, 24), kTimeList, 4,
     Across::centred, NoRoom::keepSize, QRect(-1280, 726, 300, 270)},
    // Room on neither side: inside the screen, as far as it goes.
    {"taller than either side, fits the screen", kSmall, QRect(400, 280, 300, 40), QSize(300, 500), 4,
     Across::centred, NoRoom::keepSize, QRect(400, 84, 300, 500)},
    {"taller than the screen: its top at the screen's", kSmall, QRect(400, 280, 300, 40), QSize(300, 700), 4,
     Across::centred, NoRoom::keepSize, QRect(400, 0, 300, 700)},
    {"wider than the screen: its left at the screen's", kSmall, QRect(400, 100, 300, 40), QSize(1200, 100), 4,
     Across::centred, NoRoom::keepSize, QRect(0, 144, 1200, 100)},
    // A list that scrolls: on the roomier side, shortened, never over its box.
    {"list, more room below", kSmall, QRect(100, 270, 120, 40), QSize(120, 480), 2, Across::leftEdges,
     NoRoom::shorten, QRect(100, 312, 120, 272)},
    {"list, more room above", kSmall, QRect(100, 300, 120, 40), QSize(120, 480), 2, Across::leftEdges,
     NoRoom::shorten, QRect(100, 0, 120, 298)},
    {"list at the right edge of a screen left of the first", kLeft, QRect(-100, 100, 120, 40), QSize(160, 120), 2,
     Across::leftEdges, NoRoom::shorten, QRect(-160, 142, 160, 120)},
    // A title bar menu: under its button, towards its left near the right edge.
    {"menu, room to the right", kSmall, QRect(100, 10, 32, 32), kMenu, 4, Across::rightEdgesWhenPast,
     NoRoom::keepSize, QRect(100, 46, 210, 140)},
    {"menu near the right edge: right edges aligned", kSmall, QRect(1000, 10, 32, 32), kMenu, 4,
     Across::rightEdgesWhenPast, NoRoom::keepSize, QRect(822, 46, 210, 140)},
    {"menu, its button past the right edge", kSmall, QRect(1080, 10, 32, 32), kMenu, 4, Across::rightEdgesWhenPast,
     NoRoom::keepSize, QRect(883, 46, 210, 140)},
    {"menu at the foot of a screen right of the first", kRightHigh, QRect(3150, 780, 32, 32), kMenu, 4,
     Across::rightEdgesWhenPast, NoRoom::keepSize, QRect(2972, 636, 210, 140)},
    // A control the screen does not show (its window larger than the
    // screen): the pop-up at the screen's nearer edge.
    {"menu, its button above and right of the headless screen", kHeadless, QRect(1100, -110, 32, 32), kMenu, 4,
     Across::rightEdgesWhenPast, NoRoom::keepSize, QRect(590, 0, 210, 140)},
    {"time list, its box below the screen's foot", kSmall, QRect(400, 700, 300, 40), kTimeList, 4, Across::centred,
     NoRoom::keepSize, QRect(400, 314, 300, 270)},
    {"list, its box below the screen's foot, taller than the screen", kSmall, QRect(100, 700, 120, 40),
     QSize(120, 700), 2, Across::leftEdges, NoRoom::shorten, QRect(100, 0, 120, 584)},
    // No screen: below, as asked.
    {"no screen", QRect(), QRect(900, 540, 300, 40), kTimeList, 4, Across::centred, NoRoom::keepSize,
     QRect(900, 584, 300, 270)},
};

TEST(PopupPlacement, LiesOnTheScreenBelowOrAboveItsControl)
{
    for (const PlacementCase& c : kPlacementCases) {
        const QRect got = QALPopupPlacement::place(c.control, c.popup, c.room, c.gap, c.across, c.noRoom);
        const std::string where = std::string(c.what) + ": the pop-up at " + placementRectText(got) + ", the screen "
                                  + placementRectText(c.room) + ", the control " + placementRectText(c.control);
        EXPECT_EQ(got, c.expected) << where << "; expected " << placementRectText(c.expected);
        if (c.room.isEmpty())
            continue;
        const bool fitsTheScreen = c.popup.width() <= c.room.width() && c.popup.height() <= c.room.height();
        if (fitsTheScreen || c.noRoom == NoRoom::shorten) {
            EXPECT_TRUE(c.room.contains(got)) << where;
        }
        // Beside its control, never over it, wherever one side has room.
        const bool aSideHasRoom = c.control.top() - c.gap - c.room.top() >= c.popup.height()
                                  || c.room.bottom() - c.control.bottom() - c.gap >= c.popup.height();
        if (aSideHasRoom || c.noRoom == NoRoom::shorten) {
            EXPECT_FALSE(got.intersects(c.control.adjusted(0, -c.gap, 0, c.gap))) << where;
        }
    }
}

} // namespace
