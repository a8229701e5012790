/*
 * Drives a scroll bar owned elsewhere, either at once or through a single running animation.
 * attach forwards the bar's value changes as positionChanged, so user scrolling, jumps and
 * animation steps are reported the same way. Each new movement first goes through stopAnimation,
 * which also runs the done callback of the movement it ends.
 */
#include "data/qal_report_scroll_controller.h"

#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

QALReportScrollController::QALReportScrollController(QObject* parent) : QObject(parent) {}

QALReportScrollController::~QALReportScrollController()
{
    stopAnimation();
    detach();
}

void QALReportScrollController::attach(QScrollBar* bar)
{
    // Drops the old connection first; otherwise a second attach would report positions from both
    // bars.
    detach();
    m_bar = bar;
    if (bar)
        m_valueConnection = connect(bar, &QScrollBar::valueChanged, this,
                                    [this](int value) { emit positionChanged(double(value)); });
}

void QALReportScrollController::detach()
{
    stopAnimation();
    // Disconnecting a default-constructed connection does nothing, so detach also works before the
    // first attach.
    disconnect(m_valueConnection);
    m_bar = nullptr;
}

double QALReportScrollController::offset() const { return m_bar ? double(m_bar->value()) : 0.0; }

double QALReportScrollController::maxScrollExtent() const { return m_bar ? double(m_bar->maximum()) : 0.0; }

void QALReportScrollController::jumpTo(double offset)
{
    // A rejected jump leaves a running animation alone, whereas animateTo stops it before it tests
    // its input.
    if (!m_bar || !std::isfinite(offset))
        return;
    stopAnimation();
    // Clamped first, then rounded: with a maximum of 200, 250.6 gives 200 and 120.6 gives 121.
    m_bar->setValue(int(std::lround(std::clamp(offset, 0.0, maxScrollExtent()))));
}

void QALReportScrollController::animateTo(double offset, int ms, const QEasingCurve& curve,
                                          std::function<void()> done)
{
    stopAnimation();
    if (!m_bar || !std::isfinite(offset)) {
        // Nothing will move, but done still runs so that a caller waiting for it can go on.
        if (done)
            done();
        return;
    }
    const double target = std::clamp(offset, 0.0, maxScrollExtent());
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(double(m_bar->value()));
    animation->setEndValue(target);
    animation->setDuration(std::max(ms, 0));
    animation->setEasingCurve(curve);
    QPointer<QScrollBar> bar = m_bar;
    connect(animation, &QVariantAnimation::valueChanged, this, [bar](const QVariant& v) {
        if (bar)
            bar->setValue(int(std::lround(v.toDouble())));
    });
    // Both members must be set before start(), since a duration of 0 can finish within that call.
    m_animation = animation;
    m_animationDone = std::move(done);
    connect(animation, &QVariantAnimation::finished, this, [this, animation] {
        // A finished signal from a replaced animation must not clear its successor or run the
        // successor's callback.
        if (m_animation != animation)
            return;
        m_animation = nullptr;
        animation->deleteLater();
        if (auto fn = std::exchange(m_animationDone, {}))
            fn();
    });
    animation->start();
}

bool QALReportScrollController::isAnimating() const { return !m_animation.isNull(); }

void QALReportScrollController::stopAnimation()
{
    if (QVariantAnimation* animation = m_animation) {
        // Cleared before stop(), so a finished signal raised by it fails the test in the handler
        // and done is left to the lines below.
        m_animation = nullptr;
        animation->stop();
        animation->deleteLater();
    }
    // The member is emptied before the call, so done cannot run twice and may itself start a new
    // animation.
    if (auto fn = std::exchange(m_animationDone, {}))
        fn();
}
