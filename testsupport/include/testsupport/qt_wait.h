#pragma once

#include "testsupport/loop_gap.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <future>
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

// Runs the event loop until `ready` or the time is up; the answer of `ready`.
inline bool waitFor(const std::function<bool()>& ready, qint64 ms = hangBoundMs())
{
    QElapsedTimer clock;
    clock.start();
    while (!ready() && clock.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return ready();
}

// Runs the event loop for `ms`.
inline void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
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

} // namespace testsupport
