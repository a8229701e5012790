/*
 * Shows a label beside a framed number editor and hands the number to a callback when an edit
 * ends. Enter and loss of focus both lead to commit(), which parses the text and compares it with
 * the number last set or committed. The editor draws no frame: its focus and the field's hover
 * come in through the event filter, and the outer widget paints them.
 */
#include "utils/widget/qal_row_input_num_box.h"

#include "utils/qal_logger.h"
#include "utils/theme/qal_theme.h"
#include "utils/widget/qal_input_box.h"
#include "utils/widget/qal_kit_line_edit.h"
#include "utils/widget/qal_number_text_input_formatter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

QALRowInputNumBox::QALRowInputNumBox(const QString& label, double labelWidth, double height, double inputWidth,
                                     Number value, std::function<void(Number)> onChanged, Qt::Alignment labelAlignment,
                                     bool allowNegative, int decimals, double borderRadius, QWidget* parent) :
    QWidget(parent),
    m_onChanged(std::move(onChanged)), m_decimals(qMax(0, decimals)), m_radius(borderRadius), m_committed(value)
{
    // With this, a press outside reaches commit() as a FocusOut of the editor.
    QALInputBox::installOutsideClickFocusDrop();
    const int h = int(std::lround(height));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_label = new QALText(label, true, QALTextStyle{16, 400, QALColors::text, 1.0}, labelAlignment, 2, this);
    // The row's spacing of 12 is taken off the label: a labelWidth of 100 gives 88 + 12, so the
    // field starts at x = 100.
    m_label->setFixedSize(qMax(0, int(std::lround(labelWidth)) - 12), h);
    row->addWidget(m_label);
    m_field = new QWidget(this);
    m_field->setObjectName(QStringLiteral("field"));
    m_field->setFixedSize(int(std::lround(inputWidth)), h);
    m_field->installEventFilter(this);
    auto* inner = new QHBoxLayout(m_field);
    inner->setContentsMargins(12, 0, 12, 0);
    m_edit = new QALKitLineEdit(m_field);
    m_edit->setFrame(false);
    m_edit->setMaxLength(1000);
    m_edit->setValidator(new QALNumberTextInputFormatter(m_decimals, allowNegative, m_edit));
    m_edit->setProperty("qalKitEditor", true);
    const QALTextStyle style{16, 400, QALColors::text, 1.0};
    m_edit->setFont(style.font(m_edit->font()));
    QPalette p = m_edit->palette();
    p.setColor(QPalette::Text, QALColors::text);
    p.setColor(QPalette::PlaceholderText, QALColors::placeholder);
    // Clear, so that the fill from paintEvent() shows through the editor.
    p.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(p);
    m_edit->setAttribute(Qt::WA_TranslucentBackground);
    m_edit->installEventFilter(this);
    inner->addWidget(m_edit);
    row->addWidget(m_field);
    row->addStretch(1);
    setValue(value);
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        QALLoggerManager::debug(QStringLiteral("输入完成  ") + m_edit->text());
        commit();
    });
}

QALRowInputNumBox::Number QALRowInputNumBox::parse(const QString& text)
{
    bool ok = false;
    // The C locale takes a point as decimal sign whatever the system's language; "", "-" and "."
    // do not parse and give none.
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString QALRowInputNumBox::format(Number value, int decimals)
{
    return value ? QString::number(*value, 'f', qMax(0, decimals)) : QString();
}

void QALRowInputNumBox::setValue(Number value)
{
    // Kept unrounded, and the callback is not run. With one decimal 3.14159 shows as 3.1; leaving
    // it untouched parses 3.1, which formats the same, so commit() sees no change.
    m_committed = value;
    const QString shown = format(value, m_decimals);
    m_edit->setText(shown);
    m_edit->setPlaceholderText(shown);
}

QColor QALRowInputNumBox::currentBorder() const
{
    return m_edit->hasFocus() ? QALColors::text : QALColors::border;
}

void QALRowInputNumBox::commit()
{
    const Number value = parse(m_edit->text());
    // The shown decimals decide whether the number changed.
    if (!m_reportEvery && format(value, m_decimals) == format(m_committed, m_decimals)
        && value.has_value() == m_committed.has_value())
        return;
    // Stored before the callback runs, so a setValue() made there is not overwritten, and a commit
    // it sets off compares with the new number.
    m_committed = value;
    if (m_onChanged)
        m_onChanged(value);
}

bool QALRowInputNumBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::FocusOut) {
            QALLoggerManager::debug(QStringLiteral("失去焦点"));
            // Leaving after Enter commits the same text again; the comparison in commit() holds
            // back the repeat unless m_reportEvery is set.
            commit();
        }
        if (event->type() == QEvent::FocusOut || event->type() == QEvent::FocusIn)
            update();
    } else if (watched == m_field
               && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        m_hover = event->type() == QEvent::Enter;
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void QALRowInputNumBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // Half a pixel inward, the 1 px line stays inside the field's edge instead of straddling it.
    box.addRoundedRect(QRectF(m_field->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    p.fillPath(box, m_hover ? QALColors::hoverFill : QColor(Qt::white));
    p.strokePath(box, QPen(currentBorder(), 1));
}
