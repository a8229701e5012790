/*
 * Shows a drop-down menu in a frameless popup window, one at a time. open() closes the menu
 * recorded before, then builds, sizes, places, shows and records the new one. A clicked entry
 * closes the menu and queues its action for the event loop.
 */
#include "pages/homepage/qal_popup_menu.h"

#include "utils/button/qal_elevated_button.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_popup_placement.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// A QPointer, because menus delete themselves after closing; it then turns null on its own.
QPointer<QALPopupMenu> s_current;
}

QALPopupMenu::QALPopupMenu(int entryWidth, const QList<QALPopupMenuEntry>& entries, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    // Closing also frees the menu, so a pointer returned by open() must not be kept past that.
    setAttribute(Qt::WA_DeleteOnClose);
    // Without a shadow the window is the card itself, and opaque.
    if (!m_shadow.isNull())
        setAttribute(Qt::WA_TranslucentBackground);
    const QMarginsF shadow = m_shadow;
    auto* column = new QVBoxLayout(this);
    // The window is larger than the card by the shadow; these margins keep the entries on the
    // card.
    column->setContentsMargins(qRound(shadow.left()), qRound(shadow.top()), qRound(shadow.right()),
                               qRound(shadow.bottom()));
    column->setSpacing(4);
    for (const QALPopupMenuEntry& entry : entries) {
        QALElevatedButton::Options options;
        options.icon = entry.icon;
        options.width = entryWidth;
        options.height = 40;
        options.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        options.textStyle = QALTextStyle{16, 400, QColor::fromRgba(0xFF666666u), 1.25};
        options.hoverTextStyle = options.textStyle;
        options.colour = Qt::white;
        options.hoverColour = QColor::fromRgba(0xFFF5F5F5u);
        options.borderRadius = 4;
        // The button's lambda keeps its own copy, as the caller's list may be gone by the time of
        // a click.
        const auto action = entry.action;
        column->addWidget(new QALElevatedButton(entry.text, options, [this, action] {
            close();
            // After the click has been handled, so that a dialog the action
            // opens does not receive it.
            if (action)
                QTimer::singleShot(0, action);
        }));
    }
}

QALPopupMenu* QALPopupMenu::open(QWidget* anchor, int entryWidth, const QList<QALPopupMenuEntry>& entries)
{
    // Deletion on close is deferred to the event loop, so the old menu may exist a little longer;
    // s_current is overwritten below without waiting for it.
    if (s_current)
        s_current->close();
    auto* menu = new QALPopupMenu(entryWidth, entries, anchor ? anchor->window() : nullptr);
    // Must come before placement(), which works from the final size.
    menu->adjustSize();
    if (anchor)
        menu->move(placement(anchor, menu->size(), menu->m_shadow));
    menu->show();
    s_current = menu;
    return menu;
}

QPoint QALPopupMenu::placement(QWidget* anchor, const QSize& menuSize, const QMarginsF& shadow)
{
    const QPoint shadowOffset(qRound(shadow.left()), qRound(shadow.top()));
    // The card (without its shadow) is what must lie on the screen.
    const QSize card = menuSize - QSize(qRound(shadow.left() + shadow.right()), qRound(shadow.top() + shadow.bottom()));
    const QRect button(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const QRect at = QALPopupPlacement::place(button, card, QALPopupPlacement::screenRoom(button.center(), anchor), 4,
                                              QALPopupPlacement::Across::rightEdgesWhenPast);
    // move() sets the window's corner, which lies outside the card. With a card at (300, 200) and
    // a shadow of 10 left and 8 above, the window goes to (290, 192).
    return at.topLeft() - shadowOffset;
}

QALPopupMenu* QALPopupMenu::current()
{
    return s_current;
}

void QALPopupMenu::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).marginsRemoved(m_shadow);
    if (m_shadow.isNull()) {
        p.fillRect(rect(), Qt::white);
        // A thin line in place of the shadow keeps the card apart from a white ground.
        p.setPen(QColor(0xDD, 0xDD, 0xDD));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    // Painted first, so that the white card covers its inner part.
    QALPopupShadow::paint(p, card, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(card, 2, 2);
}
