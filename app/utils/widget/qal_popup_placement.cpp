#include "utils/widget/qal_popup_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QRect QALPopupPlacement::place(const QRect& control, const QSize& popup, const QRect& room, int gap, Across across,
                               NoRoom noRoom)
{
    const int w = popup.width();
    int h = popup.height();
    int x = control.left();
    if (across == Across::centred)
        x = control.left() + (control.width() - w) / 2;
    const int below = control.bottom() + 1 + gap;
    if (room.isEmpty())
        return QRect(x, below, w, h);

    if (across == Across::rightEdgesWhenPast && x + w - 1 > room.right())
        x = control.right() - w + 1;
    // Inward at the sides; a pop-up wider than the room keeps its left side.
    x = qMin(x, room.right() - w + 1);
    x = qMax(x, room.left());

    // A control past the room's top or foot (a window larger than its
    // screen) counts from the room's edge: the pop-up still lies inside.
    const int top = qMax(below, room.top());
    const int foot = qMin(control.top() - gap, room.bottom() + 1);
    const int roomBelow = room.bottom() + 1 - top;
    const int roomAbove = foot - room.top();
    int y = top;
    if (h <= roomBelow) {
        y = top;
    } else if (h <= roomAbove) {
        y = foot - h;
    } else if (noRoom == NoRoom::shorten) {
        // Never over its control: the list scrolls.
        if (roomAbove > roomBelow) {
            h = qMax(1, roomAbove);
            y = foot - h;
        } else {
            h = qMax(1, roomBelow);
        }
    } else {
        y = qMax(room.top(), qMin(below, room.bottom() + 1 - h));
    }
    return QRect(x, y, w, h);
}

QRect QALPopupPlacement::screenRoom(const QPoint& globalPoint, const QWidget* w)
{
    QScreen* screen = QGuiApplication::screenAt(globalPoint);
    if (!screen && w)
        screen = w->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}
