/*
 * Draws the card frame for itself and for derived cards. paintCard is static and takes its
 * rectangle from cardRect, so a subclass that replaces paintEvent can still draw the same frame
 * and then paint on top of it.
 */
#include "pages/workpage/report/style/qal_card_frame.h"

#include <QPainter>
#include <QPainterPath>

QALCardFrame::QALCardFrame(QWidget* parent) : QWidget(parent)
{
    setContentsMargins(kShadow, kShadow, kShadow, kShadow);
}

QRectF QALCardFrame::cardRect(const QRect& widgetRect)
{
    return QRectF(widgetRect).adjusted(kShadow, kShadow, -kShadow, -kShadow);
}

void QALCardFrame::paintCard(QPainter& p, const QRectF& card)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    // The outermost outline comes first: alpha is 8, 12 and 16 for i = 3, 2 and 1, so the shadow
    // darkens towards the card. Each outline sits 1 px low.
    for (int i = kShadow; i >= 1; --i) {
        p.setPen(QPen(QColor(0, 0, 0, 8 + 4 * (kShadow - i)), 1.0));
        p.drawRoundedRect(card.adjusted(-i + 0.5, -i + 1.5, i - 0.5, i + 0.5), kRadius + i, kRadius + i);
    }
    p.setPen(QPen(QColor(0xE5, 0xE5, 0xE5), 1.0));
    p.setBrush(Qt::white);
    // The half pixel centres the 1 px pen on whole pixels, which keeps the border sharp.
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

void QALCardFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintCard(p, cardRect(rect()));
}
