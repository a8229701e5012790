/*
 * Turns presses, drags and flicks on a thumb into values of the target scroll bar. The thumb
 * itself is moved only by setData, which is handed the new geometry from outside. A press on the
 * thumb starts a drag, a press beside it an animated scroll, and a quick release a glide. One
 * animation runs at a time, and a new press stops it first, so that two sources never drive the
 * target together.
 */
#include "pages/workpage/widget/qal_bottom_scroller_bar.h"

#include "utils/qal_logger.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

#include <cmath>

QALBottomScrollerBar::QALBottomScrollerBar(QScrollBar* target, std::function<double()> scale, QWidget* parent)
    : QWidget(parent), m_target(target), m_scale(std::move(scale))
{
    setObjectName(QStringLiteral("QALBottomScrollerBar"));
    setFixedHeight(kHeight);
    // Hover needs move events while no button is down.
    setMouseTracking(true);
}

void QALBottomScrollerBar::setData(const QALZoomGeometry::ScrollBarData& data)
{
    if (data == m_data)
        return;
    m_data = data;
    // A length of 0 means there is nothing to scroll, and the bar hides.
    setVisible(data.length > 0);
    update();
}

void QALBottomScrollerBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_hover ? QColor(0xBB, 0xBB, 0xBB) : QColor(0xDD, 0xDD, 0xDD));
    p.drawRoundedRect(QRectF(m_data.position, (kHeight - 10) / 2.0, m_data.length, 10), 4, 4);
}

void QALBottomScrollerBar::stopAnimation()
{
    if (m_animation) {
        // An animation stopped early does not emit finished, so it has to be released here.
        m_animation->stop();
        m_animation->deleteLater();
        m_animation = nullptr;
    }
}

void QALBottomScrollerBar::animateTo(double value, int ms, bool decelerate)
{
    stopAnimation();
    // A duration of 0, as slow glides get, sets the value at once.
    if (!m_target || ms <= 0) {
        if (m_target)
            m_target->setValue(int(std::lround(value)));
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(double(m_target->value()));
    animation->setEndValue(value);
    animation->setDuration(ms);
    animation->setEasingCurve(decelerate ? QEasingCurve::OutCubic : QEasingCurve::Linear);
    // The target may be destroyed while the animation runs; the guarded copy then turns null and
    // the step is skipped.
    QPointer<QScrollBar> target = m_target;
    connect(animation, &QVariantAnimation::valueChanged, this, [target](const QVariant& v) {
        if (target)
            target->setValue(int(std::lround(v.toDouble())));
    });
    connect(animation, &QVariantAnimation::finished, this, [this, animation] {
        // Only the current animation may clear the member; a newer one must stay tracked.
        if (m_animation == animation)
            m_animation = nullptr;
        animation->deleteLater();
    });
    m_animation = animation;
    animation->start();
}

void QALBottomScrollerBar::onTapScroll(double x)
{
    QALLoggerManager::info(QStringLiteral("onTapDown"));
    if (x >= 0 && x < m_data.position)
        QALLoggerManager::info(QStringLiteral("左侧点击"));
    else if (x > m_data.position + m_data.length)
        QALLoggerManager::info(QStringLiteral("右侧点击"));
    else
        QALLoggerManager::info(QStringLiteral("条上点击"));
    stopAnimation();
    if (!m_target)
        return;
    const double s = m_scale();
    // The bar works in scroll values: the translation is minus the value.
    const double translation = -double(m_target->value());
    // With value 100, scale 0.5 and a tap 30 px right of the thumb, the translation goes from -100
    // to -115 and the scroll bar to 115. A tap on the thumb returns the translation unchanged and
    // starts nothing.
    const double target = QALZoomGeometry::tapTarget(m_data, x, s, translation);
    if (target != translation)
        animateTo(-target, QALZoomGeometry::tapAnimationMs(), false);
}

void QALBottomScrollerBar::mousePressEvent(QMouseEvent* event)
{
    const double x = event->localPos().x();
    if (x >= m_data.position && x <= m_data.position + m_data.length) {
        stopAnimation();
        m_dragging = true;
        m_lastX = x;
        // The trail restarts with each press, so an earlier drag cannot affect the release speed.
        m_trail = {{qint64(event->timestamp()), x}};
    } else {
        onTapScroll(x);
    }
    event->accept();
}

void QALBottomScrollerBar::mouseMoveEvent(QMouseEvent* event)
{
    const double x = event->localPos().x();
    if (!m_dragging || !m_target) {
        // Hover covers the whole bar, not just the thumb.
        const bool hover = rect().contains(event->pos());
        if (hover != m_hover) {
            m_hover = hover;
            update();
        }
        return;
    }
    // A thumb step is scaled to content pixels: 10 px at scale 0.5 adds 5 to the value.
    m_target->setValue(int(std::lround(m_target->value() + (x - m_lastX) * m_scale())));
    m_lastX = x;
    m_trail.append({qint64(event->timestamp()), x});
    // Keeps about the last 100 ms, but at least two points, since a speed needs both ends.
    while (m_trail.size() > 2 && m_trail.last().first - m_trail.first().first > 100)
        m_trail.removeFirst();
}

// The release speed is taken from the events' own times, so that a busy
// event loop does not change how far a flick glides.
void QALBottomScrollerBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    QALLoggerManager::info(QStringLiteral("_onScaleEnd"));
    if (m_trail.size() < 2 || !m_target)
        return;
    const qint64 dt = m_trail.last().first - m_trail.first().first;
    // A pointer that rested for over 100 ms before the release does not glide. Equal timestamps
    // would divide by zero below.
    if (dt <= 0 || qint64(event->timestamp()) - m_trail.last().first > 100)
        return;
    // Times are in milliseconds, so 50 px in 100 ms is 500 px/s.
    const double velocity = (m_trail.last().second - m_trail.first().second) * 1000.0 / double(dt);
    if (std::abs(velocity) < QALZoomGeometry::kMinGlideSpeed)
        return;
    // The content glides on against the pointer as the drag moved it.
    const double target = m_target->value() - QALZoomGeometry::glideDistance(velocity);
    animateTo(target, QALZoomGeometry::glideDurationMs(std::abs(velocity)), true);
}

void QALBottomScrollerBar::enterEvent(QEvent*)
{
    m_hover = true;
    update();
}

void QALBottomScrollerBar::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}
