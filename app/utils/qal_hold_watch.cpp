/*
 * A 100 ms timer and a clock started together show when the event loop stood still: a late tick
 * records the end of a hold.
 */
#include "utils/qal_hold_watch.h"

namespace {

// Short beside the holds it is asked about (about a second).
constexpr int tickMs = 100;

} // namespace

QALHoldWatch::QALHoldWatch(std::chrono::milliseconds longHold) : m_longHoldMs(longHold.count())
{
    m_timer.setInterval(tickMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        const qint64 now = m_clock.elapsed();
        // With a longHold of 1000, ticks at 200 and 1500 leave a gap of 1300, so 1500 is kept.
        if (now - m_lastTurnMs >= m_longHoldMs)
            m_longHoldEndMs = now;
        m_lastTurnMs = now;
    });
}

void QALHoldWatch::start()
{
    m_clock.start();
    m_lastTurnMs = 0;
    m_longHoldEndMs.reset();
    m_timer.start();
}

std::optional<std::chrono::milliseconds> QALHoldWatch::sinceLongHold() const
{
    if (!m_clock.isValid())
        return std::nullopt;
    const qint64 now = m_clock.elapsed();
    // A hold still running has had no tick to record it, so its gap is measured here.
    if (m_timer.isActive() && now - m_lastTurnMs >= m_longHoldMs)
        return std::chrono::milliseconds(0);
    if (!m_longHoldEndMs)
        return std::nullopt;
    return std::chrono::milliseconds(now - *m_longHoldEndMs);
}
