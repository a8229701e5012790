/*
 * Offers a choice of duration modes in a popup whose entries paint themselves. The builder makes
 * one widget per mode, and the exec function wraps each in a menu action, blocks until the menu
 * closes and returns the mode picked. An entry reports a pick by its signal, which stores the
 * value and closes the menu.
 */
#include "pages/workpage/report/card/atlas/qal_chart_duration_menu.h"

#include "charts/qal_chart_picture.h"
#include "utils/qal_tr.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidgetAction>

namespace {

constexpr int kItemHeight = 48;
constexpr int kGap = 8;
constexpr int kCheckSize = 18;
constexpr int kSidePadding = 16;

QFont itemFont(bool bold)
{
    QFont f;
    f.setPixelSize(14);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
}

// The two glyphs are drawn here in one line style: a route of two stops and
// a clock face.
void drawIcon(QPainter& p, QALDurationMenuItem::Icon icon, const QRectF& box, const QColor& colour)
{
    const double s = box.width();
    // The line grows with the icon but is never thinner than 1.5: size 24 gives 2.0, while size 12
    // would give 1.0 and is raised to 1.5.
    QPen pen(colour, std::max(1.5, s / 12.0));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (icon == QALDurationMenuItem::Icon::time) {
        const QPointF c = box.center();
        p.drawEllipse(c, s * 0.42, s * 0.42);
        // The two hands point to twelve and to three.
        p.drawLine(c, c + QPointF(0, -s * 0.26));
        p.drawLine(c, c + QPointF(s * 0.2, 0));
        return;
    }
    const QPointF a = box.topLeft() + QPointF(s * 0.22, s * 0.22);
    const QPointF b = box.topLeft() + QPointF(s * 0.78, s * 0.78);
    QPainterPath path(a);
    // The control points lie on opposite sides, which bends the line into an S between the two
    // stops.
    path.cubicTo(box.topLeft() + QPointF(s * 0.95, s * 0.25), box.topLeft() + QPointF(s * 0.05, s * 0.75), b);
    p.drawPath(path);
    p.setBrush(colour);
    p.drawEllipse(a, s * 0.12, s * 0.12);
    p.drawEllipse(b, s * 0.12, s * 0.12);
}

} // namespace

QALDurationMenuItem::QALDurationMenuItem(int value, const QString& text, Icon icon, bool current, int iconSize,
                                         QWidget* parent)
    : QALTapControl(parent), m_value(value), m_text(text), m_icon(icon), m_current(current), m_iconSize(iconSize)
{
    setMouseTracking(true);
    setFixedHeight(kItemHeight);
}

QSize QALDurationMenuItem::sizeHint() const
{
    // Measured in bold even for entries drawn in normal weight, so the width does not depend on
    // which entry is current.
    const int textWidth = QFontMetrics(itemFont(true)).horizontalAdvance(m_text);
    // The check mark's room is counted for every entry. With a 20 px icon and a 30 px text the
    // width is 16 + 20 + 8 + 30 + 8 + 18 + 16 = 116.
    return {kSidePadding + m_iconSize + kGap + textWidth + kGap + kCheckSize + kSidePadding, kItemHeight};
}

void QALDurationMenuItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (m_hovered)
        p.fillRect(rect(), QColor(0xF2, 0xF2, 0xF2));
    const QColor textColour = m_current ? kQALChartBlue : QColor(0x33, 0x33, 0x33);
    const QRectF iconBox(kSidePadding, (height() - m_iconSize) / 2.0, m_iconSize, m_iconSize);
    drawIcon(p, m_icon, iconBox, m_current ? kQALChartBlue : QColor(0x66, 0x66, 0x66));
    p.setFont(itemFont(m_current));
    p.setPen(textColour);
    // Continues the sum from sizeHint: a 20 px icon ends at 36, so the text starts at 44. Change
    // both places together.
    const int textLeft = int(iconBox.right()) + kGap;
    const int textWidth = p.fontMetrics().horizontalAdvance(m_text);
    p.drawText(QRect(textLeft, 0, textWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    if (m_current) {
        const double x = textLeft + textWidth + kGap, y = (height() - kCheckSize) / 2.0;
        QPen pen(kQALChartBlue, 2.0);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        // Offsets within the 18 px check box, whose top left corner is x, y.
        const QPointF pts[] = {{x + 3, y + 9}, {x + 7.5, y + 13.5}, {x + 15, y + 5}};
        p.drawPolyline(pts, 3);
    }
}

void QALDurationMenuItem::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the entry picks nothing, so a press can be taken back by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        emit chosen(m_value);
}

void QALDurationMenuItem::enterEvent(QEvent*)
{
    m_hovered = true;
    update();
}

void QALDurationMenuItem::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

// The entries have no parent; the caller must take ownership of them.
QList<QALDurationMenuItem*> qalBuildDurationMenuItems(int current, int iconSize)
{
    using Icon = QALDurationMenuItem::Icon;
    QList<QALDurationMenuItem*> items;
    items << new QALDurationMenuItem(0, qalTr(QStringLiteral("跟随设备")), Icon::route, current == 0, iconSize);
    const char* const texts[] = {"1T", "2T", "5T", "10T", "20T"};
    // The value is the position in the list, not the number in the text: 3 stands for "5T".
    for (int v = 1; v <= 5; ++v)
        items << new QALDurationMenuItem(v, QString::fromLatin1(texts[v - 1]), Icon::time, current == v, iconSize);
    return items;
}

int qalExecDurationMenu(QWidget* parent, const QPoint& globalPos, int current, int iconSize)
{
    QMenu menu(parent);
    int chosen = -1;
    for (QALDurationMenuItem* item : qalBuildDurationMenuItems(current, iconSize)) {
        auto* action = new QWidgetAction(&menu);
        // The action takes ownership of the entry and is itself a child of the menu, so all of it
        // goes when this function returns.
        action->setDefaultWidget(item);
        // Capturing locals by reference works because exec below does not return before the menu
        // has closed.
        QObject::connect(item, &QALDurationMenuItem::chosen, &menu, [&menu, &chosen](int value) {
            chosen = value;
            menu.close();
        });
        menu.addAction(action);
    }
    menu.exec(globalPos);
    return chosen;
}
