/*
 * Stacks a child under a painted title bar and keeps both on the same side inset, which grows with
 * the card. Each resize recomputes the layout margins through applyInset, and painting asks
 * inset() again, so title and child stay aligned. The title bar is no widget: it exists only in
 * paintEvent and in the top margin reserved for it.
 */
#include "pages/workpage/report/style/qal_data_card_style.h"

#include "utils/qal_tr.h"
#include "utils/widget/qal_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

QALDataCardStyle::QALDataCardStyle(QWidget* child, const QString& title, QWidget* parent)
    : QALDataCardStyle(child, title, Look{}, parent)
{
}

QALDataCardStyle::QALDataCardStyle(QWidget* child, const QString& title, const Look& look, QWidget* parent)
    : QALCardFrame(parent), m_child(child), m_title(title), m_look(look)
{
    setObjectName(QStringLiteral("QALDataCardStyle"));
    m_column = new QVBoxLayout(this);
    m_column->setSpacing(0);
    if (child)
        m_column->addWidget(child);
    // look.width is the width of the visible card, so the shadow on both sides is added: 400 gives
    // a 406 px widget.
    if (look.width > 0 && std::isfinite(look.width))
        setFixedWidth(int(std::lround(look.width)) + 2 * kShadow);
    applyInset();
}

int QALDataCardStyle::inset() const
{
    // Measured on the card without its shadow: a card 1000 px wide with factor 0.03 gets 30 px.
    return int(std::lround(cardRect(rect()).width() * m_look.insetFactor));
}

QRect QALDataCardStyle::titleRect() const
{
    const QRectF card = cardRect(rect());
    return QRectF(card.left(), card.top(), card.width(), m_look.titleHeight).toRect();
}

void QALDataCardStyle::applyInset()
{
    const int side = inset();
    // The frame's own contents margins keep the shadow clear already.
    m_column->setContentsMargins(side, int(std::lround(m_look.titleHeight)) + 24, side, 24);
}

void QALDataCardStyle::resizeEvent(QResizeEvent* event)
{
    applyInset();
    QALCardFrame::resizeEvent(event);
}

void QALDataCardStyle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF card = cardRect(rect());
    paintCard(p, card);
    QPainterPath outline;
    // The clip lies 1 px inside the card with a radius smaller by the same amount, so the square
    // title bar neither covers the border nor sticks out of the round corners.
    outline.addRoundedRect(card.adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
    p.save();
    p.setClipPath(outline);
    p.fillRect(QRectF(card.left(), card.top(), card.width(), m_look.titleHeight), m_look.titleColor);
    p.restore();
    QFont font = this->font();
    font.setPixelSize(m_look.titlePixelSize);
    font.setWeight(m_look.titleWeight);
    p.setFont(font);
    p.setPen(m_look.titleTextColor);
    const QRect text = titleRect().adjusted(inset(), 0, -inset(), 0);
    // m_title keeps the text as passed in; it is translated anew at each paint.
    const QString title = qalTr(m_title);
    const QString shown = QFontMetrics(font).elidedText(title, Qt::ElideRight, text.width());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shown);
    qalSetElidedToolTip(this, title, shown != title);
}
