#pragma once

#include "app/app_export.h"
#include "utils/widget/qal_tap_control.h"

#include <QPoint>
#include <QWidget>

// One entry of the duration menu: icon, 8 px gap, text, 48 px high; the
// current entry is blue and bold with a check mark behind the text.
class APP_EXPORT QALDurationMenuItem : public QALTapControl<QWidget> {
    Q_OBJECT
public:
    enum class Icon { route, time };
    QALDurationMenuItem(int value, const QString& text, Icon icon, bool current, int iconSize,
                        QWidget* parent = nullptr);

    int value() const { return m_value; }
    bool isCurrent() const { return m_current; }
    QSize sizeHint() const override;

signals:
    void chosen(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int m_value;
    QString m_text;
    Icon m_icon;
    bool m_current;
    int m_iconSize;
    bool m_hovered = false;
};

// The six entries of the duration mode, in order: follow the device, 1T, 2T,
// 5T, 10T, 20T.
APP_EXPORT QList<QALDurationMenuItem*> qalBuildDurationMenuItems(int current, int iconSize);
// Opens the menu at `globalPos`; the chosen mode, or -1 when dismissed.
APP_EXPORT int qalExecDurationMenu(QWidget* parent, const QPoint& globalPos, int current, int iconSize);
