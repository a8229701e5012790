#pragma once

#include "app/app_export.h"
#include "pages/workpage/report/qal_report_centre.h"

#include <QWidget>

// Geometry of the sliding bar's thumb; H is the track height, z the zoom in
// percent, N the report's page count, p the scroll progress 0..1.
namespace QALSlidingBarGeometry {
APP_EXPORT double contentHeight(double zoom, int pages);
// H^2 / C, at least 50 and at most H (0 for an empty track).
APP_EXPORT double thumbLength(double trackHeight, double zoom, int pages);
APP_EXPORT double thumbTop(double trackHeight, double thumb, double progress);
// Progress after dragging the thumb by d px; unchanged when nothing scrolls.
APP_EXPORT double dragProgress(double trackHeight, double thumb, double progress, double d);
APP_EXPORT double stepProgress(double progress, double step);
} // namespace QALSlidingBarGeometry

// The narrow bar right of the report: its thumb shows and sets the report's
// scroll progress in the data controller. A tap beside the thumb moves the
// progress by 0.05 towards it, a double tap by 0.1 (the double tap adds the
// second 0.05 to the step its first press already made).
class APP_EXPORT QALReportVerticalSlidingBar : public QWidget {
    Q_OBJECT
public:
    explicit QALReportVerticalSlidingBar(QWidget* parent = nullptr) : QALReportVerticalSlidingBar(false, parent) {}

    static constexpr int kWidth = 20;
    static constexpr int kTopBlock = 48;
    static constexpr int kGap = 2;

    // The track (below the tool bar's level) and the thumb in it.
    QRect trackRect() const;
    QRectF thumbRect() const;
    bool isThumbHovered() const { return m_thumbHovered; }
    double progress() const;

protected:
    QALReportVerticalSlidingBar(bool firstGeneration, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double thumbLength() const;
    void setProgress(double p);
    void setHovered(bool hovered);

    QALReportCentre m_centre;
    bool m_thumbHovered = false;
    bool m_dragging = false;
    double m_lastY = 0;
};

class APP_EXPORT QALReportVerticalSlidingBarV0 : public QALReportVerticalSlidingBar {
    Q_OBJECT
public:
    explicit QALReportVerticalSlidingBarV0(QWidget* parent = nullptr) : QALReportVerticalSlidingBar(true, parent) {}
};
