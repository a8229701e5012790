#pragma once

#include "app/app_export.h"
#include "pages/workpage/widget/qal_zoom_geometry.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollBar;
class QVariantAnimation;

// The zoom area's horizontal bar: a white 20 px track with a 10 px thumb.
// A tap beside the thumb glides the content until the thumb's near edge is
// under the pointer; dragging the thumb pans the content one to one; a fast
// release glides on and stops at the bounds.
class APP_EXPORT QALBottomScrollerBar : public QWidget {
    Q_OBJECT
public:
    // `scale` gives the report zoom / 100: a thumb step of d px moves the
    // content by d x scale screen pixels.
    QALBottomScrollerBar(QScrollBar* target, std::function<double()> scale, QWidget* parent = nullptr);

    static constexpr int kHeight = 20;
    const QALZoomGeometry::ScrollBarData& data() const { return m_data; }
    void setData(const QALZoomGeometry::ScrollBarData& data);
    bool isAnimating() const { return !m_animation.isNull(); }
    bool isHovered() const { return m_hover; }

    // Taps at x (bar coordinates); what a press beside or on the thumb does.
    void onTapScroll(double x);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void animateTo(double value, int ms, bool decelerate);
    void stopAnimation();

    QPointer<QScrollBar> m_target;
    std::function<double()> m_scale;
    QALZoomGeometry::ScrollBarData m_data;
    QPointer<QVariantAnimation> m_animation;
    bool m_hover = false;
    bool m_dragging = false;
    double m_lastX = 0;
    // Recent pointer positions, with their events' times, for the release speed.
    QList<QPair<qint64, double>> m_trail;
};
