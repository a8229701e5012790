#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <optional>

// Watches the thread it lives on for long holds (stretches in which its
// event loop did not turn): a timer ticks, and the end of the last stretch
// at least `longHold` long is kept, the stretch still running included. A
// peer that waits for the window's thread with a patience of its own (a
// video sink) may have given up only after such a hold.
class QALHoldWatch
{
public:
    explicit QALHoldWatch(std::chrono::milliseconds longHold);

    // Starts afresh: what was seen before is forgotten.
    void start();
    void stop() { m_timer.stop(); }
    bool isActive() const { return m_timer.isActive(); }
    // How long ago the last long hold ended: zero while one runs, none when
    // there was none since start().
    std::optional<std::chrono::milliseconds> sinceLongHold() const;

private:
    const qint64 m_longHoldMs;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTurnMs = 0;
    std::optional<qint64> m_longHoldEndMs;
};
