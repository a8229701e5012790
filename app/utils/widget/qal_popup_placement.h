#pragma once

#include "app/app_export.h"

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where a pop-up opened beside a control goes: one rule for every one of
// them (the time list, the title bar's menus, tool tips, select lists), so
// that none hangs off its screen where the user cannot reach it.
class APP_EXPORT QALPopupPlacement {
public:
    // Where the pop-up stands across, before it is moved inward.
    enum class Across {
        leftEdges, // its left edge under the control's
        centred, // centred on the control
        // left edges aligned; right edges aligned where that would pass the
        // room's right side (a menu under a button near the right edge)
        rightEdgesWhenPast,
    };
    // What happens when neither below nor above the control has room for it.
    enum class NoRoom {
        keepSize, // inside the room as far as it goes, its top first
        shorten, // on the roomier side, shortened to fit (a list that scrolls)
    };

    // The pop-up's rectangle for a control at `control`, `gap` px off it,
    // in the coordinates of `room` (the available area of the control's
    // screen): below the control where it fits whole, else above it, else as
    // `noRoom` says; moved inward at the sides. A control that lies past the
    // room (its window larger than the screen) has the pop-up at the room's
    // nearer edge. An empty room places it below with no test.
    static QRect place(const QRect& control, const QSize& popup, const QRect& room, int gap,
                       Across across = Across::leftEdges, NoRoom noRoom = NoRoom::keepSize);

    // The available area of the screen that shows `globalPoint`; where no
    // screen does, that of `w`'s screen, else the primary screen's. Empty
    // without a screen.
    static QRect screenRoom(const QPoint& globalPoint, const QWidget* w = nullptr);
};
