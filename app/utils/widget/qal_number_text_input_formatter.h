#pragma once

#include "app/app_export.h"

#include <QRegularExpression>
#include <QValidator>

// Lets only a number with at most `decimals` decimals into a field (and a
// leading minus sign with `allowNegative`). Every prefix of such a number is
// accepted ("", "-", ".", "12."), so that typing can go on; an edit that
// leaves anything else is refused and the field keeps its old text.
class APP_EXPORT QALNumberTextInputFormatter : public QValidator {
    Q_OBJECT
public:
    QALNumberTextInputFormatter(int decimals, bool allowNegative, QObject* parent = nullptr);

    bool accepts(const QString& text) const;
    // The text a field shows after an edit from `oldText` to `newText`.
    QString format(const QString& oldText, const QString& newText) const;

    State validate(QString& input, int& pos) const override;

    int decimals() const { return m_decimals; }
    bool allowNegative() const { return m_allowNegative; }

private:
    int m_decimals;
    bool m_allowNegative;
    QRegularExpression m_pattern;
};
