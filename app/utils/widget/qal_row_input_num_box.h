#pragma once

#include "app/app_export.h"
#include "utils/widget/qal_text.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

// A label and a number field. The field shows `value` with `decimals`
// decimals (also as its grey hint) and reports the number typed, or none for
// an empty or unfinished text, on Enter, on leaving and on a click outside.
// A number is reported once; repeats of the same number are not.
class APP_EXPORT QALRowInputNumBox : public QWidget {
    Q_OBJECT
public:
    using Number = std::optional<double>;

    QALRowInputNumBox(const QString& label, double labelWidth, double height, double inputWidth, Number value,
                      std::function<void(Number)> onChanged,
                      Qt::Alignment labelAlignment = Qt::AlignLeft | Qt::AlignVCenter, bool allowNegative = false,
                      int decimals = 1, double borderRadius = 4, QWidget* parent = nullptr);

    static Number parse(const QString& text);
    static QString format(Number value, int decimals);

    void setValue(Number value);
    // Reports every commit, repeats and an untouched empty field included.
    void setReportEveryCommit(bool every) { m_reportEvery = every; }
    QLineEdit* lineEdit() const { return m_edit; }
    QALText* labelText() const { return m_label; }
    QColor currentBorder() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void commit();

    QALText* m_label = nullptr;
    QWidget* m_field = nullptr;
    QLineEdit* m_edit = nullptr;
    std::function<void(Number)> m_onChanged;
    int m_decimals;
    double m_radius;
    Number m_committed;
    bool m_hover = false;
    bool m_reportEvery = false;
};
