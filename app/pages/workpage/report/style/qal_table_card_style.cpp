/*
 * Lets a child fill the card completely: the layout adds no margins, as the frame's own already
 * keep the shadow free.
 */
#include "pages/workpage/report/style/qal_table_card_style.h"

#include <QVBoxLayout>

#include <cmath>

QALTableCardStyle::QALTableCardStyle(QWidget* child, double width, QWidget* parent)
    : QALCardFrame(parent), m_child(child)
{
    setObjectName(QStringLiteral("QALTableCardStyle"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (child)
        column->addWidget(child);
    // The shadow comes on top: width 300 makes the widget 306 px wide.
    if (width > 0 && std::isfinite(width))
        setFixedWidth(int(std::lround(width)) + 2 * kShadow);
}
