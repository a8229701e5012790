/*
 * Draws a slider from a track and a round thumb, and turns pointer positions into values and back.
 * The value is kept within the range of the options: the constructor orders the range first, and
 * clamp() then guards what enters from outside. Press and move events go through moveTo(), which
 * asks valueAt() for the value, repaints and reports it; the release reports the final value once.
 * Painting takes the opposite path, from value to fraction() to thumbCentre(), and lets the
 * track's coloured part end there.
 */
#include "utils/widget/qal_slider_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

QRectF QALCustomTrackShape::trackRect(const QRectF& slider, double trackHeight, Qt::Orientation orientation)
{
    // A thickness of zero or less becomes 1, so the track stays visible and the corner radius in
    // paint() stays positive.
    const double h = trackHeight > 0 ? trackHeight : 1;
    if (orientation == Qt::Horizontal)
        return QRectF(slider.left(), slider.top() + (slider.height() - h) / 2, slider.width(), h);
    return QRectF(slider.left() + (slider.width() - h) / 2, slider.top(), h, slider.height());
}

void QALCustomTrackShape::paint(QPainter& painter, const QRectF& track, double fraction, const QColor& active,
                                const QColor& inactive, Qt::Orientation orientation)
{
    const double f = qBound(0.0, fraction, 1.0);
    const double r = (orientation == Qt::Horizontal ? track.height() : track.width()) / 2;
    QPainterPath whole;
    whole.addRoundedRect(track, r, r);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(whole, inactive);
    // Both colours fill the same rounded outline, and the clip alone decides where the active one
    // stops. The outer ends stay round and the inner edge is straight. In a vertical track the
    // active part grows from the bottom: height 200 and fraction 0.25 put the clip's top 50 above
    // the bottom.
    QRectF done = track;
    if (orientation == Qt::Horizontal)
        done.setWidth(track.width() * f);
    else
        done.setTop(track.bottom() - track.height() * f);
    painter.setClipRect(done);
    painter.fillPath(whole, active);
    painter.restore();
}

QALSliderWidget::QALSliderWidget(double value, std::function<void(double)> onChanged,
                                 std::function<void(double)> onChangeEnd, QALSliderOptions options, QWidget* parent) :
    QWidget(parent),
    m_options(options), m_onChanged(std::move(onChanged)), m_onChangeEnd(std::move(onChangeEnd))
{
    // qBound() needs its lower limit not to exceed the upper one, so the range is ordered before
    // the first clamp().
    if (m_options.max < m_options.min)
        std::swap(m_options.min, m_options.max);
    m_value = clamp(value);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(m_options.orientation == Qt::Horizontal ? QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed)
                                                          : QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding));
}

double QALSliderWidget::clamp(double v) const
{
    // NaN and the infinities fall back to the minimum; a NaN let through would differ from itself
    // in each later comparison.
    if (!std::isfinite(v))
        return m_options.min;
    return qBound(m_options.min, v, m_options.max);
}

void QALSliderWidget::setValue(double value)
{
    const double v = clamp(value);
    if (v == m_value)
        return;
    m_value = v;
    update();
}

double QALSliderWidget::fraction() const
{
    // An empty range would divide by zero, so the thumb rests at the start.
    const double span = m_options.max - m_options.min;
    return span > 0 ? (m_value - m_options.min) / span : 0;
}

QPointF QALSliderWidget::thumbCentre() const
{
    // The thumb travels between its radius from either end, so it is never cut.
    const double r = m_options.thumbRadius;
    const QRectF area = QRectF(rect());
    if (m_options.orientation == Qt::Horizontal)
        return {r + (area.width() - 2 * r) * fraction(), area.center().y()};
    // Widget y grows downwards, so the fraction is taken off the bottom end. Height 200, radius 6
    // and fraction 0.25 give 200 - 6 - 188 * 0.25 = 147.
    return {area.center().x(), area.height() - r - (area.height() - 2 * r) * fraction()};
}

double QALSliderWidget::valueAt(QPointF point) const
{
    // This must stay the inverse of thumbCentre(), with the same inset by the thumb radius, or the
    // thumb would jump away from the pointer. Horizontally, width 200, radius 6 and x 100 give 94
    // / 188, the middle of the range; points beyond the ends give the limits.
    const double r = m_options.thumbRadius;
    const double length = (m_options.orientation == Qt::Horizontal ? width() : height()) - 2 * r;
    if (length <= 0)
        return m_options.min;
    const double along = m_options.orientation == Qt::Horizontal ? point.x() - r : height() - r - point.y();
    const double f = qBound(0.0, along / length, 1.0);
    return clamp(m_options.min + f * (m_options.max - m_options.min));
}

QSize QALSliderWidget::sizeHint() const
{
    const int across = int(std::ceil(qMax(m_options.trackHeight, 2 * m_options.thumbRadius)));
    return m_options.orientation == Qt::Horizontal ? QSize(200, across) : QSize(across, 200);
}

void QALSliderWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QALCustomTrackShape::trackRect(QRectF(rect()), m_options.trackHeight, m_options.orientation);
    // The coloured part ends under the thumb's centre.
    const QPointF c = thumbCentre();
    const double len = m_options.orientation == Qt::Horizontal ? track.width() : track.height();
    // The track has no inset but the thumb has, so the painted share differs from fraction(). At
    // the minimum of a 200 wide slider with radius 6 it is 6 / 200, which reaches the thumb's
    // centre.
    const double upTo = m_options.orientation == Qt::Horizontal ? c.x() - track.left() : track.bottom() - c.y();
    QALCustomTrackShape::paint(p, track, len > 0 ? upTo / len : 0, m_options.activeColour, m_options.inactiveColour,
                               m_options.orientation);
    p.setPen(Qt::NoPen);
    p.setBrush(m_options.thumbColour);
    p.drawEllipse(c, m_options.thumbRadius, m_options.thumbRadius);
}

void QALSliderWidget::moveTo(QPointF point)
{
    const double v = valueAt(point);
    if (v != m_value) {
        m_value = v;
        update();
    }
    // The callback also runs when the value has not changed, for example on a press exactly at the
    // thumb or on moves beyond an end.
    if (m_onChanged)
        m_onChanged(m_value);
}

void QALSliderWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    m_dragging = true;
    moveTo(event->localPos());
}

void QALSliderWidget::mouseMoveEvent(QMouseEvent* event)
{
    // The button state is checked as well as the flag, so a move without the left button held does
    // not drag the thumb.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        moveTo(event->localPos());
}

void QALSliderWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    // The drag is closed before the callback runs, so code called from there already finds the
    // slider at rest.
    m_dragging = false;
    if (m_onChangeEnd)
        m_onChangeEnd(m_value);
}
