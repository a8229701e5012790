#pragma once

// The only places where a test takes time on purpose. A test waits for the
// event it needs (testsupport/qt_wait.h); what is here is never a wait for
// the program's work, and its name says which of these it is:
// - the window's thread (or the thread standing for it) held, because the
//   hold is what the case is about;
// - a sender's pace: input arrives at the pace a network or a camera gives;
// - work made slow on purpose, so that the case meets it midway;
// - the clock as the input of a clock under test;
// - how long the case's own steps took, measured for a check afterwards.
// The test sources name no sleep, clock or timed wait of their own
// (cmake/check_test_waits.cmake).

#include <QObject>
#include <QTimer>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

namespace testsupport {

// Holds the calling thread, the window's thread or a thread standing for it,
// for `held`: the case is about what a held window does to the program.
inline void holdWindowThread(std::chrono::microseconds held)
{
    std::this_thread::sleep_for(held);
}

// The clock a sender paces itself by: a camera's announcements, a flood sent
// through a window of its own time.
using SenderClock = std::chrono::steady_clock;
inline SenderClock::time_point senderNow()
{
    return SenderClock::now();
}

// A sender's pause between what it sends, on the sender's own thread.
inline void paceSender(std::chrono::microseconds gap)
{
    std::this_thread::sleep_for(gap);
}
inline void paceSenderUntil(SenderClock::time_point at)
{
    std::this_thread::sleep_until(at);
}

// Work made slow on purpose (a decode, a render, a task), on its worker, so
// that the case meets it midway; or a step that gives such work its moment.
inline void slowWork(std::chrono::microseconds slow)
{
    std::this_thread::sleep_for(slow);
}

// Lets `span` of the clock pass: the clock is the input of the clock under
// test (a timer's elapsed time, a distance that lapses).
inline void letClockRun(std::chrono::microseconds span)
{
    std::this_thread::sleep_for(span);
}

// Runs `step` on the calling thread's event loop once `delay` has passed: a
// step of the case's own (a fake's answer, a cancel) that comes late on
// purpose, as the real one would.
inline void stepLater(std::chrono::milliseconds delay, QObject* context, std::function<void()> step)
{
    QTimer::singleShot(int(delay.count()), context, std::move(step));
}
inline void stepLater(std::chrono::milliseconds delay, std::function<void()> step)
{
    QTimer::singleShot(int(delay.count()), std::move(step));
}

// How long the case's own steps took, for a check or a log line afterwards.
// A wait never loops on it: it waits for its event, or holds a window with
// holdsFor.
class Stopwatch {
public:
    Stopwatch() : m_start(std::chrono::steady_clock::now()) {}
    void start() { m_start = std::chrono::steady_clock::now(); }
    std::chrono::milliseconds took() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
    }
    qint64 ms() const { return qint64(took().count()); }

private:
    std::chrono::steady_clock::time_point m_start;
};

} // namespace testsupport
