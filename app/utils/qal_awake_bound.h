#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <functional>

// A single-shot time-out that counts only the time its thread was free to see
// the peer's progress. A camera's answers and a media pipeline's reports pass
// through the window's thread, so a stretch it spent held elsewhere (a long
// render) is no silence of the peer.
class QALAwakeBound
{
public:
    explicit QALAwakeBound(std::function<void()> expired);

    void start(std::chrono::milliseconds bound);
    void stop() { m_timer.stop(); }
    bool isActive() const { return m_timer.isActive(); }

private:
    void step();

    QTimer m_timer;
    QElapsedTimer m_since;
    std::chrono::milliseconds m_left{0};
    std::function<void()> m_expired;
};
