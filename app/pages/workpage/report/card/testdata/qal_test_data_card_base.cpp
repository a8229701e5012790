/*
 * Builds a card of labelled rows and places them by hand, without a Qt layout. Rows are created
 * first, and the index each one returns is then used to attach read-only texts, number boxes,
 * select boxes or other widgets. Controls hold no data of their own: a getter supplies what is
 * shown, a callback takes the user's input, and watches run the getter again when the source
 * changes. Adding a part or resizing the card recomputes every position from the card's width.
 */
#include "pages/workpage/report/card/testdata/qal_test_data_card_base.h"

#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_row_input_num_box.h"
#include "utils/widget/qal_select_scroll_box.h"
#include "widget/qal_label_rows.h"

#include <QLineEdit>
#include <QResizeEvent>

#include <cmath>

QALTestDataCardBase::QALTestDataCardBase(int rowHeight, int rowGap, QWidget* parent) :
    QWidget(parent), m_rowHeight(rowHeight), m_rowGap(rowGap)
{
    // With a fixed vertical policy a parent layout takes the height from sizeHint(), so a change
    // in the number of rows must be announced with updateGeometry().
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize QALTestDataCardBase::sizeHint() const
{
    const int n = rowCount();
    // Gaps lie only between rows: 3 rows of 40 with a gap of 20 give 160. Without the case for no
    // rows the height would be minus one gap.
    const int h = n == 0 ? m_rowGap : n * m_rowHeight + (n - 1) * m_rowGap;
    return QSize(400, h);
}

// An empty result means the input is refused and nothing may be stored.
std::optional<double> QALTestDataCardBase::acceptedValue(std::optional<double> typed, const QALNumberLimits& limits,
                                                         const std::function<double(double)>& toStored)
{
    if (!typed || !std::isfinite(*typed))
        return std::nullopt;
    if (!limits.allowNegative && *typed < 0)
        return std::nullopt;
    const double stored = toStored ? toStored(*typed) : *typed;
    // The minimum is compared after conversion, so it is in the stored unit, while the sign check
    // above applies to the typed number.
    if (!std::isfinite(stored) || (limits.minimum && stored < *limits.minimum))
        return std::nullopt;
    return stored;
}

int QALTestDataCardBase::addRow(const QString& label)
{
    auto* w = new QWidget(this);
    QALText* text = nullptr;
    if (!label.isEmpty())
        text = new QALText(label, true, QALTextStyle{16, 400, QALColors::text, 1.0}, Qt::AlignLeft | Qt::AlignVCenter,
                           2, w);
    m_rows.push_back(Row{w, text, {}});
    updateGeometry();
    return rowCount() - 1;
}

// `share` is a fraction of the whole card width, not of the room beside the label, which already
// takes 0.3.
void QALTestDataCardBase::addPart(int rowIndex, QWidget* part, double share)
{
    Row& r = m_rows.at(std::size_t(rowIndex));
    part->setParent(r.widget);
    r.parts.push_back(Part{part, share, false});
    layoutRows();
}

QALTextRowLine* QALTestDataCardBase::addReadOnly(int rowIndex, double share, Getter value, std::vector<Watch> watches)
{
    auto* line = new QALTextRowLine(std::nullopt, 1, 0, 100, value(), true);
    addPart(rowIndex, line, share);
    for (auto& w : watches)
        w(line, [line, value] { line->setValue(value()); });
    return line;
}

QALRowInputNumBox* QALTestDataCardBase::addNumber(int rowIndex, const QString& label, double share,
                                                  const QALNumberLimits& limits, std::function<double()> shown,
                                                  std::function<double(double)> toStored,
                                                  std::function<void(double)> store, std::vector<Watch> watches)
{
    // The callback is made before the box exists, so it reaches the box through this holder, which
    // stays null until construction is over.
    auto box = std::make_shared<QALRowInputNumBox*>(nullptr);
    auto* input = new QALRowInputNumBox(
        label, 100, m_rowHeight, 100, shown(),
        [box, limits, shown, toStored, store](QALRowInputNumBox::Number typed) {
            if (const auto stored = acceptedValue(typed, limits, toStored))
                store(*stored);
            // Shows what is stored now: the accepted value in its format, or
            // the old value after a refused text.
            if (*box)
                (*box)->setValue(shown());
        },
        Qt::AlignLeft | Qt::AlignVCenter, limits.allowNegative, limits.decimals);
    *box = input;
    // Not done through addPart(), which would leave the number box flag false; layoutRows() relies
    // on that flag for its cast.
    Row& r = m_rows.at(std::size_t(rowIndex));
    input->setParent(r.widget);
    r.parts.push_back(Part{input, share, true});
    for (auto& w : watches)
        w(input, [input, shown] { input->setValue(shown()); });
    layoutRows();
    return input;
}

QALSelectScrollBox* QALTestDataCardBase::addSelect(int rowIndex, double share, const QStringList& items,
                                                   std::function<int()> current, std::function<void(int)> choose,
                                                   std::vector<Watch> watches, bool limitHeight)
{
    // An index out of range shows the first item, and an empty list gives an empty text.
    const auto itemAt = [items](int i) { return items.value(i < 0 || i >= items.size() ? 0 : i); };
    auto* box = new QALSelectScrollBox(
        100, itemAt(current()), items, [choose](int index, const QString&) { choose(index); }, true, limitHeight);
    addPart(rowIndex, box, share);
    for (auto& w : watches)
        w(box, [box, current, itemAt] { box->setValue(itemAt(current())); });
    return box;
}

void QALTestDataCardBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutRows();
}

void QALTestDataCardBase::layoutRows()
{
    const int width = this->width();
    const auto px = [](double v) { return int(std::lround(v)); };
    const int labelWidth = px(0.3 * width);
    int y = 0;
    for (Row& r : m_rows) {
        r.widget->setGeometry(0, y, width, m_rowHeight);
        if (r.label)
            r.label->setGeometry(0, 0, qMax(0, labelWidth - 12), m_rowHeight);
        int x = labelWidth;
        for (std::size_t i = 0; i < r.parts.size(); ++i) {
            Part& p = r.parts[i];
            // At width 401 with two shares of 0.35, the label takes 120 and each part 140; the
            // last starts at 261 instead of 260, so rounding leaves no gap at the right edge.
            const int w = px(p.share * width);
            // A second part ends at the card's right edge.
            const int left = (i > 0 && i + 1 == r.parts.size()) ? width - w : x;
            // A number box carries its own label, so it starts at 0 and covers the label column
            // too; it therefore belongs first in its row.
            if (p.numberBox) {
                auto* box = static_cast<QALRowInputNumBox*>(p.widget);
                box->labelText()->setFixedSize(qMax(0, labelWidth - 12), m_rowHeight);
                box->lineEdit()->parentWidget()->setFixedSize(w, m_rowHeight);
                box->setGeometry(0, 0, labelWidth + w, m_rowHeight);
                x = labelWidth + w;
            } else {
                p.widget->setFixedSize(w, m_rowHeight);
                p.widget->move(left, 0);
                x = left + w;
            }
        }
        y += m_rowHeight + m_rowGap;
    }
}
