/*
 * Draws the report's vertical scroll bar and turns mouse input into scroll progress from 0 to 1.
 * The progress is kept in the controller, not here: a press or drag writes it, and the watch on it
 * repaints the bar, as do changes of zoom or page plan. The geometry functions work on plain
 * numbers, and painting and hit testing both use the rectangle derived from them, so they agree.
 * Without a controller the bar shows progress 0 for one page and ignores attempts to move it.
 */
#include "pages/workpage/report/qal_report_vertical_sliding_bar.h"

#include "cfg/qal_config.h"
#include "pages/workpage/report/page/qal_report_page_plan.h"
#include "utils/qal_logger.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace QALSlidingBarGeometry {

// Zoom is a percentage: 4 pages at 50 give 0.5 * 4 * 2079 = 4158. Gaps between pages are not
// counted.
double contentHeight(double zoom, int pages)
{
    return zoom / 100.0 * pages * QALReportPagePlan::kPageHeight;
}

// The thumb takes the share of the track that the track takes of the content. A track of 1000 over
// a content of 4158 gives about 240. Ten times the pages would give 24, which is raised to 50;
// content shorter than the track fills it.
double thumbLength(double trackHeight, double zoom, int pages)
{
    const double h = std::max(trackHeight, 0.0);
    const double c = contentHeight(zoom, pages);
    if (h <= 0.0)
        return 0.0;
    // Written as a negation so that NaN is caught as well as zero and negative heights.
    if (!(c > 0.0))
        return h;
    // A track shorter than the 50 px minimum holds a thumb of its own length.
    return std::min(std::max(h * h / c, 50.0), h);
}

// Progress covers only the free part of the track. Track 1000, thumb 240 and progress 0.5 put the
// top at 380, and progress 1 puts the thumb's end on the track's end.
double thumbTop(double trackHeight, double thumb, double progress)
{
    return std::max(trackHeight - thumb, 0.0) * std::clamp(progress, 0.0, 1.0);
}

double dragProgress(double trackHeight, double thumb, double progress, double d)
{
    const double free = trackHeight - thumb;
    // A thumb as long as the track cannot move; returning here also avoids dividing by zero.
    if (free <= 0.0)
        return progress;
    // With 760 free, progress 0.5 and a move of 76 px, this gives (380 + 76) / 760 = 0.6.
    return std::clamp((free * progress + d) / free, 0.0, 1.0);
}

double stepProgress(double progress, double step)
{
    return std::clamp(progress + step, 0.0, 1.0);
}

} // namespace QALSlidingBarGeometry

QALReportVerticalSlidingBar::QALReportVerticalSlidingBar(bool firstGeneration, QWidget* parent)
    : QWidget(parent), m_centre(QALReportCentre::of(firstGeneration))
{
    QALLoggerManager::warning(
        QStringLiteral(" ======================== 右侧滑动条发生重组 ======================== "));
    setObjectName(firstGeneration ? QStringLiteral("QALReportVerticalSlidingBarV0")
                                  : QStringLiteral("QALReportVerticalSlidingBar"));
    setFixedWidth(kWidth);
    // Without tracking, move events come only while a button is held and hovering would go
    // unnoticed.
    setMouseTracking(true);
    QALConfig::reportZoom().watch(this, [this](double) { update(); });
    if (m_centre.valid()) {
        m_centre.scrollProgress->watch(this, [this](double) { update(); });
        m_centre.watchPlan(this, [this] { update(); });
    }
}

QRect QALReportVerticalSlidingBar::trackRect() const
{
    // The height is held at 0 when the widget is shorter than the top block and gap.
    return QRect(0, kTopBlock + kGap, width(), std::max(0, height() - kTopBlock - kGap));
}

double QALReportVerticalSlidingBar::progress() const
{
    return m_centre.valid() ? m_centre.scrollProgress->get() : 0.0;
}

double QALReportVerticalSlidingBar::thumbLength() const
{
    const int pages = m_centre.valid() ? m_centre.pageNum() : 1;
    return QALSlidingBarGeometry::thumbLength(trackRect().height(), QALConfig::getZoom(), pages);
}

QRectF QALReportVerticalSlidingBar::thumbRect() const
{
    const QRect track = trackRect();
    const double t = thumbLength();
    const double y = QALSlidingBarGeometry::thumbTop(track.height(), t, progress());
    // The thumb is inset by 5 px on both sides.
    return QRectF(track.left() + 5, track.top() + y, track.width() - 10, t);
}

void QALReportVerticalSlidingBar::setProgress(double p)
{
    // No update() is needed, since the watch on the progress asks for the repaint.
    if (m_centre.valid())
        m_centre.scrollProgress->set(std::clamp(p, 0.0, 1.0));
}

void QALReportVerticalSlidingBar::setHovered(bool hovered)
{
    // Mouse moves arrive often; only a real change asks for a repaint.
    if (hovered == m_thumbHovered)
        return;
    m_thumbHovered = hovered;
    update();
}

void QALReportVerticalSlidingBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xF5, 0xF5, 0xF5));
    p.fillRect(QRect(0, 0, width(), kTopBlock), Qt::white);
    p.fillRect(trackRect(), Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_thumbHovered ? QColor(0xCC, 0xCC, 0xCC) : QColor(0xE5, 0xE5, 0xE5));
    p.drawRoundedRect(thumbRect(), 4, 4);
}

void QALReportVerticalSlidingBar::mousePressEvent(QMouseEvent* event)
{
    const QRectF thumb = thumbRect();
    const double y = event->localPos().y();
    if (!trackRect().contains(event->pos()))
        return;
    // A press beside the thumb moves by 0.05 towards the pointer, for example from 0.5 to 0.45
    // above it. A press on the thumb, edges included, starts a drag.
    if (y < thumb.top())
        setProgress(QALSlidingBarGeometry::stepProgress(progress(), -0.05));
    else if (y > thumb.bottom())
        setProgress(QALSlidingBarGeometry::stepProgress(progress(), 0.05));
    else {
        m_dragging = true;
        m_lastY = y;
    }
}

void QALReportVerticalSlidingBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The first press of the double click has made one step already.
    const QRectF thumb = thumbRect();
    const double y = event->localPos().y();
    if (!trackRect().contains(event->pos()))
        return;
    if (y < thumb.top())
        setProgress(QALSlidingBarGeometry::stepProgress(progress(), -0.05));
    else if (y > thumb.bottom())
        setProgress(QALSlidingBarGeometry::stepProgress(progress(), 0.05));
}

void QALReportVerticalSlidingBar::mouseMoveEvent(QMouseEvent* event)
{
    const double y = event->localPos().y();
    if (m_dragging) {
        const double h = trackRect().height();
        // Each move is measured from the previous one and added to the current progress, so
        // m_lastY must be updated every time. After overshooting an end, the thumb moves again as
        // soon as the pointer turns back.
        setProgress(QALSlidingBarGeometry::dragProgress(h, thumbLength(), progress(), y - m_lastY));
        m_lastY = y;
        return;
    }
    setHovered(thumbRect().contains(event->localPos()));
}

void QALReportVerticalSlidingBar::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    // Hover is not updated during a drag, so it is worked out again here from where the pointer
    // ended up.
    setHovered(thumbRect().contains(event->localPos()));
}

void QALReportVerticalSlidingBar::leaveEvent(QEvent*)
{
    // A drag may leave the widget while the button is held; the thumb keeps its highlight until
    // release.
    if (!m_dragging)
        setHovered(false);
}
