/*
 * Draws the light drop-down box and works out the size of the list under it. lookFor() turns the
 * state into three colours and paintLightBox() paints with them. Both are static and take the
 * state as arguments, so that a box of another class can be painted alike; paintEvent() merely
 * hands in this box's own fields.
 */
#include "utils/widget/qal_select_scroll_box.h"

#include "utils/qal_tr.h"
#include "utils/theme/qal_assets.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

QALSelectScrollBox::QALSelectScrollBox(double width, const QString& value, const QStringList& items,
                                       OnSelected onSelected, bool scaleWithZoom, bool limitHeight, double borderRadius,
                                       QWidget* parent) :
    QALSelectBoxBase(value, items, std::move(onSelected), parent),
    m_scaleWithZoom(scaleWithZoom), m_limitHeight(limitHeight), m_radius(borderRadius)
{
    setObjectName(QStringLiteral("QALSelectScrollBox"));
    setFixedSize(int(std::lround(width)), 40);
}

int QALSelectScrollBox::popupWidth(double z) const
{
    return m_scaleWithZoom ? int(std::lround(width() * z / 100.0)) : width();
}

int QALSelectScrollBox::popupHeight(int row) const
{
    // No blank space under the last row; an empty list still shows one.
    const int rows = qMax(1, int(m_items.size())) * row;
    // With 40 px rows, eight items give 200 px when limited and 320 when not; three give 120
    // either way.
    return m_limitHeight ? qMin(5 * row, rows) : rows;
}

QALSelectScrollBox::Look QALSelectScrollBox::lookFor(bool open, bool hovered, bool placeholder, bool focused)
{
    // Each colour has its own order of precedence: an open box under the pointer has the face and
    // frame of an open one but the muted text of a hovered one.
    Look l;
    l.face = open ? QColor(Qt::white) : hovered ? QALColors::hoverFill : QColor(Qt::white);
    l.border = open || focused ? QALColors::text : hovered ? QALColors::placeholder : QALColors::border;
    l.text = hovered ? QALColors::textMuted : placeholder ? QALColors::placeholder : QALColors::text;
    return l;
}

void QALSelectScrollBox::paintLightBox(QWidget* box, const QString& item, bool open, bool hovered, double radius,
                                       int arrow)
{
    // The raw item is compared, before qalTr(), so the placeholder is recognised whatever the
    // language. The painter works on `box`, so this must run inside that widget's paint event.
    const Look look = lookFor(open, hovered, item == placeholder, box->hasFocus());
    QPainter p(box);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(box->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(path, look.face);
    p.strokePath(path, QPen(look.border, 1));
    const QALTextStyle style{16, 400, look.text, 1.0};
    const QFont f = style.font(box->font());
    p.setFont(f);
    p.setPen(box->isEnabled() ? look.text : QALColors::placeholder);
    // Padding of 12 on both sides, the arrow and a 4 px gap: a 200 px box with a 16 px arrow
    // leaves 156 px for the text, from 12 to 168, and the arrow starts at 172.
    const QRectF textArea(12, 0, box->width() - 24 - arrow - 4, box->height());
    const QString whole = qalTr(item);
    const QString shown = QFontMetricsF(f).elidedText(whole, Qt::ElideRight, textArea.width());
    p.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, shown);
    qalSetElidedToolTip(box, whole, shown != whole);
    const QString image = open ? QStringLiteral("images/arrow_up.png") : QStringLiteral("images/arrow_down.png");
    p.drawPixmap(QPointF(box->width() - 12 - arrow, (box->height() - arrow) / 2.0),
                 QALAssets::pixmap(image, QSize(arrow, arrow), QColor(), box->devicePixelRatioF()));
}

void QALSelectScrollBox::paintEvent(QPaintEvent*)
{
    paintLightBox(this, m_current, m_open, m_hover, m_radius, 16);
}
