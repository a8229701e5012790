#pragma once

#include "../cfg/log_capture.h"

#include "testsupport/loop_gap.h"
#include "testsupport/qt_wait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

// A bound on a wait for the program's answer that only catches a hang.
inline int hangBoundMs(testsupport::WaitBound bound = testsupport::buildBound()) { return int(bound.ms()); }

// A camera that floods, or falls silent, until the program's own time-out or
// the user's stop ends the exchange: the time-outs are a part of it.
constexpr testsupport::WaitBound kFloodBound = testsupport::buildBound().times(2);

// Runs an asynchronous operation to its callback.
template <typename T>
std::optional<T> awaitResult(const std::function<void(std::function<void(T)>)>& start,
                             testsupport::WaitBound bound = testsupport::buildBound())
{
    std::optional<T> out;
    start([&out](T v) { out = std::move(v); });
    (void)testsupport::waitFor([&out] { return out.has_value(); }, bound);
    return out;
}

// True when no captured log line holds `secret`.
inline bool logFreeOf(const LogCapture& log, const QString& secret)
{
    for (const QString& line : log.lines())
        if (line.contains(secret))
            return false;
    return true;
}

// Processor time the calling thread has used, in microseconds: time a busy
// machine keeps the thread waiting adds nothing.
inline qint64 threadCpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// How long the calling thread's event loop was held by work of its own: the
// largest processor time the thread used between two ticks of a short timer.
// Unlike the time between the ticks, it does not grow with the machine's load.
class LoopWorkGap {
public:
    explicit LoopWorkGap(int tickMs = 5)
    {
        m_last = threadCpuMicros();
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = threadCpuMicros();
            m_largest = std::max(m_largest, now - m_last);
            m_last = now;
        });
        m_timer.start(tickMs);
    }
    qint64 largestMs() const { return m_largest / 1000; }

private:
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_largest = 0;
};

// The socket wakes the calling thread's event loop runs, each with the time
// it began, on a clock of this counter's own.
class SocketWakes : public QObject {
public:
    SocketWakes()
    {
        m_clock.start();
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~SocketWakes() override { QCoreApplication::instance()->removeEventFilter(this); }

    qint64 now() const { return m_clock.ms(); }
    int count() const { return int(m_starts.size()); }
    // Wakes that began at `ms` or later.
    int since(qint64 ms) const
    {
        return int(m_starts.end() - std::lower_bound(m_starts.begin(), m_starts.end(), ms));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::SockAct && watched->thread() == thread())
            m_starts.push_back(m_clock.ms());
        return false;
    }

private:
    testsupport::Stopwatch m_clock;
    std::vector<qint64> m_starts;
};
