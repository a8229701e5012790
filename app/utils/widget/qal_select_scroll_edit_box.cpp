/*
 * Tells a single tap from a double tap on a light drop-down and opens the matching pop-up. A
 * release starts a timer whose end opens the list; a double click within that time stops the timer
 * and opens a card with a number input instead. Both share the base class's open flag, so neither
 * opens while the other is up. What the card reports goes to the input callback, apart from the
 * list's selection.
 */
#include "utils/widget/qal_select_scroll_edit_box.h"

#include "utils/qal_tr.h"
#include "utils/widget/qal_row_input_num_box.h"
#include "utils/widget/qal_select_scroll_box.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// The white card around the number input.
class NumberCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, Qt::white);
    }
};

} // namespace

// The height comes first here, whereas QALSelectScrollBox starts with the width.
QALSelectScrollEditBox::QALSelectScrollEditBox(double height, double width, const QString& value,
                                               const QStringList& items, OnSelected onSelected,
                                               std::function<void(std::optional<double>)> onInput, QWidget* parent) :
    QALSelectBoxBase(value, items, std::move(onSelected), parent),
    m_onInput(std::move(onInput))
{
    setObjectName(QStringLiteral("QALSelectScrollEditBox"));
    setFixedSize(int(std::lround(width)), int(std::lround(height)));
    // A single tap waits to be sure it is not the first of a double tap.
    m_singleTap.setSingleShot(true);
    connect(&m_singleTap, &QTimer::timeout, this, &QALSelectBoxBase::openPopup);
}

int QALSelectScrollEditBox::popupWidth(double z) const
{
    return int(std::lround(width() * z / 100.0));
}

void QALSelectScrollEditBox::openNumberInput()
{
    // A true result means the open flag is now set, so the rest must go through to attachPopup().
    if (!beginOpen())
        return;
    const double z = anchorMapper().zoomPercentOf(this);
    const int w = popupWidth(z);
    const int h = height();
    QString label = qalTr(QStringLiteral("请输入"));
    if (!m_inputUnit.isEmpty())
        label += QLatin1Char('(') + m_inputUnit + QLatin1Char(')');
    auto* card = new NumberCard;
    card->setObjectName(QStringLiteral("numberInput"));
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<QALSelectScrollEditBox> self(this);
    // Shared, because copies of the callback must see one flag. It is set before the card is
    // closed, so a further report during the close is dropped and `onInput` runs at most once per
    // card.
    auto done = std::make_shared<bool>(false);
    auto* number = new QALRowInputNumBox(
        label, w / 2.0, h, w / 2.0, std::nullopt,
        [self, done](std::optional<double> v) {
            if (!self || std::exchange(*done, true))
                return;
            self->m_handle.close();
            if (self->m_onInput)
                self->m_onInput(v);
        },
        Qt::AlignRight | Qt::AlignVCenter, true, 1, 4, card);
    number->setReportEveryCommit(true);
    layout->addWidget(number);
    attachPopup(card, w, h);
    // The focus moves last, once the card is attached, so that the user can type without another
    // click.
    number->lineEdit()->setFocus();
}

void QALSelectScrollEditBox::paintEvent(QPaintEvent*)
{
    QALSelectScrollBox::paintLightBox(this, m_current, m_open, m_hover, 4, 24);
}

void QALSelectScrollEditBox::mouseReleaseEvent(QMouseEvent* event)
{
    // The base handler is not called, so a release opens nothing by itself; each one restarts the
    // wait.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        m_singleTap.start(QApplication::doubleClickInterval());
}

void QALSelectScrollEditBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_singleTap.stop();
    openNumberInput();
}
