#include "utils/qal_awake_bound.h"

#include <algorithm>

namespace {

// Steps short enough that a held thread is seen; the lateness of a step beyond
// `slack` is time the thread was held.
constexpr std::chrono::milliseconds maxStep{250};
constexpr std::chrono::milliseconds slack{250};

} // namespace

QALAwakeBound::QALAwakeBound(std::function<void()> expired) : m_expired(std::move(expired))
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { step(); });
}

void QALAwakeBound::start(std::chrono::milliseconds bound)
{
    m_left = bound;
    m_since.start();
    m_timer.start(std::min(m_left, maxStep));
}

void QALAwakeBound::step()
{
    const std::chrono::milliseconds planned(m_timer.interval());
    m_left -= std::min(std::chrono::milliseconds(m_since.restart()), planned + slack);
    if (m_left.count() > 0)
        m_timer.start(std::min(m_left, maxStep));
    else
        m_expired();
}
