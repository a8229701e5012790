#pragma once

#include "app/app_export.h"
#include "utils/widget/qal_select_box_base.h"

#include <QTimer>

#include <optional>

// The light drop-down of the infrared table: a tap opens the list, a double
// tap a number input ("请输入(unit)" with the unit set, one decimal, negatives allowed) whose
// number, or none, goes to `onInput`.
class APP_EXPORT QALSelectScrollEditBox : public QALSelectBoxBase {
    Q_OBJECT
public:
    QALSelectScrollEditBox(double height, double width, const QString& value, const QStringList& items,
                           OnSelected onSelected, std::function<void(std::optional<double>)> onInput,
                           QWidget* parent = nullptr);

    int popupWidth(double z) const override;
    // Opens the number input; nothing when a pop-up is open already.
    void openNumberInput();
    // The unit the number input names ("°C"); none by default.
    void setInputUnit(const QString& symbol) { m_inputUnit = symbol; }
    const QString& inputUnit() const { return m_inputUnit; }

protected:
    // Five rows, then it scrolls.
    int popupHeight(int row) const override { return qMin(5, qMax(1, int(m_items.size()))) * row; }
    QALSelectListPopup::Look popupLook() const override { return QALSelectListPopup::Look::light; }
    double popupRadius() const override { return 4; }
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::function<void(std::optional<double>)> m_onInput;
    QString m_inputUnit;
    QTimer m_singleTap;
};
