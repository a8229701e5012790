/*
 * Paints a dark drop-down box with an icon and derives its colours and sizes from its state. The
 * base class keeps the current item and the open and hover flags; the code here supplies the
 * list's width and draws the box. Painting asks for the three colours afresh, so a change of state
 * needs only a repaint. fittingWidth() repeats the sums of paintEvent(), and the two must change
 * together.
 */
#include "utils/widget/qal_select_box_icon.h"

#include "utils/qal_tr.h"
#include "utils/theme/qal_assets.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_box_shadow.h"
#include "utils/widget/qal_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

QALSelectBoxIcon::QALSelectBoxIcon(double width, const QColor& borderColour, const QColor& backgroundColour,
                                   const QString& value, const QStringList& items, OnSelected onSelected,
                                   const QString& icon, QWidget* parent) :
    QALSelectBoxBase(value, items, std::move(onSelected), parent),
    m_border(borderColour), m_background(backgroundColour), m_icon(icon)
{
    setObjectName(QStringLiteral("QALSelectBoxIcon"));
    setFixedSize(int(std::lround(width)), 36);
}

int QALSelectBoxIcon::popupWidth(double z) const
{
    // The list follows the zoom but keeps at least 100 px: a 120 px box gives 180 at zoom 150 and
    // 100, not 60, at zoom 50.
    return qMax(int(std::lround(width() * z / 100.0)), 100);
}

int QALSelectBoxIcon::shadowBelow() const
{
    return QALBoxShadow::kBelow;
}

QColor QALSelectBoxIcon::currentFace() const
{
    return m_open || m_hover ? QALColors::text : m_background;
}
QColor QALSelectBoxIcon::currentBorder() const
{
    // The light frame of the open box marks the one that has the keyboard.
    return m_open || m_hover || hasFocus() ? QALColors::border : m_border;
}

QColor QALSelectBoxIcon::currentText() const
{
    // Hover is tested first, so a hovered box loses the placeholder colour too; being open alone
    // does not change the text.
    if (m_hover)
        return QALColors::band;
    return isPlaceholder() ? QALColors::border : QALColors::hoverFill;
}

QRect QALSelectBoxIcon::iconRect() const
{
    const QRectF face = QALBoxShadow::faceRect(rect());
    return QRectF(face.left() + 12, face.top() + (face.height() - 16) / 2.0, 16, 16).toRect();
}

int QALSelectBoxIcon::fittingWidth() const
{
    // As painted: the shadow's sides, padding 12 on each side, the icon and
    // its gap, the text.
    const QFontMetricsF fm(QALTextStyle{16, 400, QColor(), 1.5}.font(font()));
    // The current item is measured as well, since it need not be among the items.
    qreal widest = fm.horizontalAdvance(qalTr(m_current));
    for (const QString& item : m_items)
        widest = std::max(widest, fm.horizontalAdvance(qalTr(item)));
    return int(std::ceil(2 * QALBoxShadow::kSide + 24 + 20 + widest)) + 1;
}

void QALSelectBoxIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before anything is painted, so that the shadow and the icon fade with the face.
    if (!isEnabled())
        p.setOpacity(0.45);
    QALBoxShadow::paint(p, rect(), 4);
    const QRectF face = QALBoxShadow::faceRect(rect());
    QPainterPath path;
    path.addRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.fillPath(path, currentFace());
    p.strokePath(path, QPen(currentBorder(), 1));
    const QALTextStyle style{16, 400, currentText(), 1.5};
    const QFont f = style.font(font());
    const QRectF inner = face.adjusted(12, 0, -12, 0);
    // The icon takes the text's colour, so that it shows on the face of every
    // state (the hovered face is as dark as the line drawings).
    p.drawPixmap(QPointF(inner.left(), face.top() + (face.height() - 16) / 2.0),
                 QALAssets::pixmap(m_icon, QSize(16, 16), style.color, devicePixelRatioF()));
    // Past the 16 px icon and a 4 px gap; the text is centred in what remains, not in the whole
    // face.
    const QRectF textArea(inner.left() + 20, face.top(), inner.width() - 20, face.height());
    p.setFont(f);
    p.setPen(style.color);
    const QString whole = qalTr(m_current);
    const QString shown = QFontMetricsF(f).elidedText(whole, Qt::ElideRight, textArea.width());
    p.drawText(textArea, Qt::AlignCenter, shown);
    qalSetElidedToolTip(this, whole, shown != whole);
}
