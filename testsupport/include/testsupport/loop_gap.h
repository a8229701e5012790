#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace testsupport {

// The bound on a held loop for a test whose plain-build bound is `plainMs`:
// under the thread checker the window's own work runs several times slower
// (a decode slowed to well over the bound still shows).
constexpr qint64 heldLoopBoundMs(qint64 plainMs)
{
#if defined(TARVIK_TSAN_BUILD)
    return plainMs * 6;
#else
    return plainMs;
#endif
}

// The bound on a wait for the program's own work (an import, a load) whose
// plain-build bound is `plainMs`: that work runs about twice as slow under the
// address checker and several times slower under the thread checker.
constexpr qint64 buildBoundMs(qint64 plainMs)
{
#if defined(TARVIK_ASAN_BUILD)
    return plainMs * 2;
#else
    return heldLoopBoundMs(plainMs);
#endif
}

// The GUI watchdog's bound (the test programs' main) where a run sets none:
// a sample's synchronous load, legitimate on a test's own thread, follows the
// build as any wait for the program's own work does, and the watchdog is
// there for a held window, not for a slow build.
constexpr qint64 kWatchdogPlainBoundMs = 20000;
constexpr qint64 watchdogBoundMs()
{
    return buildBoundMs(kWatchdogPlainBoundMs);
}

// The watchdog's bound for a run, from what the run says: a bound of its
// own in milliseconds (0: no watchdog), else the build's, stretched by the
// percent the gate stretches CTest's bounds by on busy processors, since a
// window slowed by sharing them is no window held. Never shortened.
inline qint64 runWatchdogBoundMs(const QByteArray& boundMs, const QByteArray& stretchPercent)
{
    bool ok = false;
    const qint64 ms = boundMs.toLongLong(&ok);
    if (ok && ms >= 0)
        return ms;
    const qint64 percent = stretchPercent.toLongLong(&ok);
    return ok && percent > 100 ? watchdogBoundMs() * percent / 100 : watchdogBoundMs();
}

// How long the calling thread's event loop was held: a timer ticks every few
// milliseconds and the largest time between two ticks is kept. Work done
// from the test's body between two turns of the loop counts as held too.
class LoopGapMonitor {
public:
    explicit LoopGapMonitor(int tickMs = 5)
    {
        m_clock.start();
        m_last = 0;
        m_timer.setInterval(tickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_largest = std::max(m_largest, now - m_last);
            m_last = now;
        });
        m_timer.start();
    }

    // The largest gap so far, in milliseconds.
    qint64 largestGapMs() const { return m_largest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_largest = 0;
};

} // namespace testsupport
