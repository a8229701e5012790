#include "utils/widget/qal_number_text_input_formatter.h"

QALNumberTextInputFormatter::QALNumberTextInputFormatter(int decimals, bool allowNegative, QObject* parent)
    : QValidator(parent), m_decimals(qMax(0, decimals)), m_allowNegative(allowNegative),
      m_pattern(QStringLiteral("^%1\\d*\\.?\\d{0,%2}$")
                    .arg(allowNegative ? QStringLiteral("\\-?") : QString())
                    .arg(m_decimals))
{
}

bool QALNumberTextInputFormatter::accepts(const QString& text) const { return m_pattern.match(text).hasMatch(); }

QString QALNumberTextInputFormatter::format(const QString& oldText, const QString& newText) const
{
    return accepts(newText) ? newText : oldText;
}

QValidator::State QALNumberTextInputFormatter::validate(QString& input, int&) const
{
    // Acceptable, not Intermediate: a field only reports Enter while its
    // text is acceptable, and "-" or "." must still commit (as no number).
    return accepts(input) ? Acceptable : Invalid;
}
