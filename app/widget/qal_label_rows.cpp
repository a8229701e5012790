/*
 * Builds the form rows that pair a label with a control or a value: label above a child, label
 * beside a child, label beside a boxed value, and a plain line with a colon. The constructors do
 * nearly all the work by filling a box layout with QALText elements and the given child;
 * afterwards setValue() swaps the value text of the last two kinds. Widths come in as doubles and
 * are rounded to whole pixels, and the gap after a label is taken out of the label's own width, so
 * controls in rows of equal label width line up.
 */
#include "widget/qal_label_rows.h"

#include "utils/qal_logger.h"
#include "utils/theme/qal_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

QALTextStyle labelStyle() { return QALTextStyle{16, 400, QALColors::text, 1.0}; }

// Rounds to the nearest pixel, halves away from zero: 119.5 gives 120.
int px(double v) { return int(std::lround(v)); }

// The grey read-only box behind a value.
class ValueBox : public QWidget {
public:
    ValueBox(double radius, QWidget* parent) : QWidget(parent), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Only the rounded shape is filled, so the parent's background shows at the corners.
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.fillPath(path, QALColors::band);
    }

private:
    double m_radius;
};

} // namespace

QALColumnLabelButton::QALColumnLabelButton(double width, const QString& label, QWidget* child, QWidget* parent)
    : QWidget(parent)
{
    QALLoggerManager::debug(QStringLiteral("下拉按钮发生了重组"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_label = new QALText(label, true, labelStyle(), Qt::AlignLeft | Qt::AlignVCenter, 1, this);
    m_label->setFixedWidth(px(width));
    layout->addWidget(m_label);
    if (child)
        layout->addWidget(child);
    // A child wider than the label widens the whole column: width 120 and a child hint of 150 give
    // 150. The hint is read once, here, so a child that grows later does not widen it.
    setFixedWidth(qMax(px(width), child ? child->sizeHint().width() : 0));
}

QALRowLabelButton::QALRowLabelButton(const QString& label, int labelMaxLines, double labelWidth,
                                     Qt::Alignment crossAxisAlignment, QWidget* child, bool expandChild,
                                     QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_label = new QALText(label, true, labelStyle(), Qt::AlignLeft | Qt::AlignVCenter, labelMaxLines, this);
    // The layout's spacing of 12 is part of `labelWidth`: 100 gives a label of 88, and the child
    // starts at 100. Widths below 12 give an empty label rather than a negative size.
    m_label->setFixedWidth(qMax(0, px(labelWidth) - 12));
    // Only the vertical part is passed on. A horizontal flag would make the layout keep an item at
    // its hinted width instead of filling its cell.
    const Qt::Alignment cross = crossAxisAlignment & Qt::AlignVertical_Mask;
    layout->addWidget(m_label, 0, cross);
    if (child) {
        // The stretch factor alone cannot widen a child whose policy is Fixed, so the horizontal
        // policy is changed too; the vertical one is kept.
        if (expandChild)
            child->setSizePolicy(QSizePolicy::Expanding, child->sizePolicy().verticalPolicy());
        layout->addWidget(child, expandChild ? 1 : 0, cross);
    }
    // Without an expanding child the spare width has to go somewhere: the stretch at the end takes
    // it and keeps label and child together on the left.
    if (!expandChild)
        layout->addStretch(1);
}

QALTextRowLine::QALTextRowLine(const std::optional<QString>& label, int labelMaxLines, double labelWidth,
                               double valueWidth, const QString& value, bool expandValue, double valueBorderRadius,
                               QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout adds no gap of its own; the 12 after the label is added by hand, so a row without
    // a label starts with its box at the very left.
    layout->setSpacing(0);
    // An empty string is still a label and reserves its width, which keeps the box in line with
    // the other rows; only a missing one drops the space.
    if (label) {
        m_label = new QALText(*label, true, labelStyle(), Qt::AlignLeft | Qt::AlignVCenter, labelMaxLines, this);
        // The height equals the box's 40, so the vertically centred label sits level with the
        // value.
        m_label->setFixedSize(qMax(0, px(labelWidth) - 12), 40);
        layout->addWidget(m_label, 0, Qt::AlignTop);
        layout->addSpacing(12);
    }
    m_valueBox = new ValueBox(valueBorderRadius, this);
    m_valueBox->setFixedHeight(40);
    if (expandValue)
        m_valueBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        m_valueBox->setFixedWidth(px(valueWidth));
    auto* inner = new QHBoxLayout(m_valueBox);
    // Margins of 6 above and below leave 28 of the 40 for the text.
    inner->setContentsMargins(12, 6, 12, 6);
    // The value is translated as well, so it is treated as source text here and in setValue().
    m_value = new QALText(value, true, labelStyle(), Qt::AlignLeft | Qt::AlignVCenter, 1, m_valueBox);
    inner->addWidget(m_value);
    layout->addWidget(m_valueBox, expandValue ? 1 : 0, Qt::AlignTop);
    if (!expandValue)
        layout->addStretch(1);
}

void QALTextRowLine::setValue(const QString& value) { m_value->setSourceText(value); }

QALTextLine::QALTextLine(const QString& label, const QString& value, const QMargins& padding, QWidget* parent)
    : QWidget(parent)
{
    const QALTextStyle style{14, 400, QALColors::text, 1.5};
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    layout->addWidget(new QALText(label, true, style, Qt::AlignLeft | Qt::AlignVCenter, 1, this));
    // The separator is punctuation and skips the translation.
    layout->addWidget(new QALText(QStringLiteral(": "), false, style, Qt::AlignLeft | Qt::AlignVCenter, 1, this));
    m_value = new QALText(value, true, style, Qt::AlignLeft | Qt::AlignVCenter, 1, this);
    // The value alone has a stretch factor, so it takes the spare width and is elided at the row's
    // end.
    layout->addWidget(m_value, 1);
}

void QALTextLine::setValue(const QString& value) { m_value->setSourceText(value); }
