#pragma once

#include "testsupport/loop_gap.h"
#include "testsupport/test_pace.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace testsupport {

// The bound on a wait that only catches a hang, where a case names none: what
// it waits for (a reply from loopback, a pass of the program's own work) takes
// a small part of it on a new, slow, busy two-core machine, and it follows the
// build as the work does. A wait that ends in time costs nothing of it.
constexpr qint64 kHangPlainBoundMs = 30000;
constexpr int hangBoundMs()
{
    return int(buildBoundMs(kHangPlainBoundMs));
}
constexpr std::chrono::milliseconds hangBound()
{
    return std::chrono::milliseconds(hangBoundMs());
}

// The bound a wait takes: the build's bound (`buildBound()`), or a multiple of
// it for work that is many times one pass of the program's own work (a whole
// sample set imported, a long export). There is no way to make one from a
// count of milliseconds: a literal does not follow the build. A multiple is a
// named constant with its reason beside it:
//   // Imports every measurement of the sample set, each decoded in turn.
//   constexpr testsupport::WaitBound kImportBound = testsupport::buildBound().times(4);
class WaitBound {
public:
    constexpr qint64 ms() const { return qint64(hangBoundMs()) * m_times; }
    constexpr WaitBound times(int factor) const { return WaitBound(m_times * factor); }

private:
    friend constexpr WaitBound buildBound();
    explicit constexpr WaitBound(int times) : m_times(times) {}
    int m_times;
};

// The build's bound on a wait: the bound every wait takes unless it names one.
constexpr WaitBound buildBound()
{
    return WaitBound(1);
}

// Runs the event loop until `ready` or the bound is reached; the answer of
// `ready`. A wait is for an event (a signal, a state): the bound only catches
// a hang.
inline bool waitFor(const std::function<bool()>& ready, WaitBound bound = buildBound())
{
    QElapsedTimer clock;
    clock.start();
    while (!ready() && clock.elapsed() < bound.ms()) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return ready();
}

// For a state that another thread changes with no event to tell of it, where
// the calling thread's event loop must not turn (it would run work the case
// orders itself): looks at `ready` every millisecond until it holds or the
// bound is reached; the answer of `ready`.
inline bool pollFor(const std::function<bool()>& ready, WaitBound bound = buildBound())
{
    QElapsedTimer clock;
    clock.start();
    while (!ready() && clock.elapsed() < bound.ms())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ready();
}

// For a case whose point is that something does NOT happen (a timer that was
// stopped, a request that must not be made, a late delivery that changes
// nothing): runs the event loop through `window` and answers whether `still`
// held at every turn, false as soon as it does not. `window` is the time the
// case gives a wrong event to show, not a bound on the program's work: on a
// slow machine less may happen in it, which can hide a fault but never fails
// a sound program.
inline bool holdsFor(std::chrono::milliseconds window, const std::function<bool()>& still)
{
    QElapsedTimer clock;
    clock.start();
    while (still()) {
        if (clock.elapsed() >= window.count())
            return true;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return false;
}

// Runs the event loop through `window`, for a case that checks afterwards
// that something did NOT happen in it, or that paces its own input (datagrams
// sent a few at a time, as a network delivers them). As with holdsFor,
// `window` is the case's own time, never a wait for the program's work: a
// case that needs the program to have done something waits for it.
inline void stillAfter(std::chrono::milliseconds window)
{
    QEventLoop loop;
    QTimer::singleShot(int(window.count()), &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs `work` on a thread of its own while the calling thread's event loop
// keeps turning, and returns what it returns (or throws what it throws). A
// test's own set-up and checks (writing samples, running a tool, decoding
// pictures) are no held window: however long they take on a busy machine,
// the window's thread stays free. `work` keeps to its own data and makes no
// GoogleTest assertion; the caller checks its result.
template <class Work>
std::invoke_result_t<Work&> aside(Work work)
{
    using Result = std::invoke_result_t<Work&>;
    std::packaged_task<Result()> task(std::move(work));
    std::future<Result> result = task.get_future();
    std::thread thread(std::move(task));
    while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    thread.join();
    return result.get();
}

// Waits for a signal spy's next signal within the build's bound (the spy's
// own wait takes milliseconds); true once it came.
template <class Spy>
bool waitForSignal(Spy& spy, WaitBound bound = buildBound())
{
    const auto before = spy.count();
    return waitFor([&] { return spy.count() > before; }, bound);
}

// Waits for a thread to end, within the build's bound: a QThread or a
// thread of the library's.
template <class Thread>
bool waitForThread(Thread& thread, WaitBound bound = buildBound())
{
    return thread.wait(static_cast<unsigned long>(bound.ms()));
}

// Waits until the pool runs no task and none is queued: what the case
// handed it has ended. No bound: a hang is the watchdog's.
inline void drainPool(QThreadPool& pool)
{
    pool.waitForDone();
}

// Whether a future (or a shared one) holds its value now, without waiting.
template <class Future>
bool isReady(const Future& future)
{
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Waits on a condition until `ready`, within the build's bound; the answer
// of `ready`. The lock is held on the way in and out, as the condition's.
template <class Ready>
bool waitOnCondition(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, Ready ready,
                     WaitBound bound = buildBound())
{
    return condition.wait_for(lock, std::chrono::milliseconds(bound.ms()), ready);
}

// Waits, within the build's bound, until a shared future is set: the case
// lets a held worker go.
template <class Value>
bool waitForRelease(const std::shared_future<Value>& released, WaitBound bound = buildBound())
{
    return released.wait_for(std::chrono::milliseconds(bound.ms())) == std::future_status::ready;
}

// Waits until `thread` has handled what was posted to it before the call,
// and what that posted to it in turn: objects handed there deleted later,
// work queued there. The event loop of the calling thread turns meanwhile.
inline bool waitForPostedOn(QThread* thread, WaitBound bound = buildBound())
{
    for (int round = 0; round < 2; ++round) {
        auto* marker = new QObject;
        marker->moveToThread(thread);
        auto arrived = std::make_shared<std::atomic<bool>>(false);
        QMetaObject::invokeMethod(
            marker,
            [marker, arrived] {
                arrived->store(true);
                marker->deleteLater();
            },
            Qt::QueuedConnection);
        if (!waitFor([&] { return arrived->load(); }, bound))
            return false;
    }
    return true;
}

} // namespace testsupport
