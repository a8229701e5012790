#pragma once

#include "app/app_export.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <functional>

class QPainter;

struct QALSliderOptions {
    double trackHeight = 4;
    QColor activeColour = QColor::fromRgba(0xFF333333u);
    QColor inactiveColour = QColor::fromRgba(0xFFE5E5E5u);
    QColor thumbColour = QColor::fromRgba(0xFF333333u);
    double thumbRadius = 6;
    double min = 0;
    double max = 1;
    Qt::Orientation orientation = Qt::Horizontal; // vertical: min at the bottom
};

// The slider's track: the whole length of the slider with no inset for the
// thumb, `trackHeight` thick (1 px when none), centred across, rounded ends;
// the part before the thumb is as thick as the part after it.
class APP_EXPORT QALCustomTrackShape {
public:
    static QRectF trackRect(const QRectF& slider, double trackHeight, Qt::Orientation orientation);
    static void paint(QPainter& painter, const QRectF& track, double fraction, const QColor& active,
                      const QColor& inactive, Qt::Orientation orientation);
};

// A continuous slider over doubles. It shows its value limited to min..max;
// `onChanged` receives the (limited) value while the thumb moves and
// `onChangeEnd` the value when a drag ends.
class APP_EXPORT QALSliderWidget : public QWidget {
    Q_OBJECT
public:
    QALSliderWidget(double value, std::function<void(double)> onChanged, std::function<void(double)> onChangeEnd,
                    QALSliderOptions options = {}, QWidget* parent = nullptr);

    double value() const { return m_value; }
    // Shows `value` (limited to the range) without reporting it.
    void setValue(double value);
    const QALSliderOptions& options() const { return m_options; }
    // The thumb's centre for the shown value, and the value at a point.
    QPointF thumbCentre() const;
    double valueAt(QPointF point) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double clamp(double v) const;
    double fraction() const;
    void moveTo(QPointF point);

    QALSliderOptions m_options;
    std::function<void(double)> m_onChanged;
    std::function<void(double)> m_onChangeEnd;
    double m_value = 0;
    bool m_dragging = false;
};
