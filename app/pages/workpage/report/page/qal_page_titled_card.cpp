/*
 * Stacks a title bar over a body holding one child widget, and paints the card's border and the
 * bar's background behind them. The bar's height of 56 px is given to the bar widget and again to
 * the shape drawn in paintEvent, so both have to change together.
 */
#include "pages/workpage/report/page/qal_page_titled_card.h"

#include "utils/widget/qal_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

QALPageTitledCard::QALPageTitledCard(const QString& title, QWidget* child, QWidget* parent)
    : QWidget(parent), m_title(title)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    auto* bar = new QWidget;
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 0, 16, 0);
    barRow->addWidget(new QALText(title, true, QALTextStyle{18, 500, QColor(0x33, 0x33, 0x33), 1.25}));
    column->addWidget(bar);
    auto* body = new QWidget;
    auto* bodyLay = new QVBoxLayout(body);
    bodyLay->setContentsMargins(16, 0, 16, 0);
    // Without a child the body stays in place, empty.
    if (child)
        bodyLay->addWidget(child);
    column->addWidget(body);
}

void QALPageTitledCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xE5, 0xE5, 0xE5), 1));
    p.setBrush(Qt::white);
    // The half-pixel inset centres the 1 px pen on whole pixels: at a width of 100 the border runs
    // from 0.5 to 99.5 and is not cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF5, 0xF5, 0xF5));
    QPainterPath top;
    top.addRoundedRect(QRectF(1, 1, width() - 2, 56), 8, 8);
    p.drawPath(top);
}
