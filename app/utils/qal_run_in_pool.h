#pragma once

#include "utils/qal_hand_off.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <memory>
#include <type_traits>
#include <utility>

// The value of work run by qalRunInPool. It lives in a state that the worker
// and the reader both hold: written before the worker hands back, read after
// the hand-back is taken, destroyed by whichever side lets go last. Never in
// the future's own result store, whose copy is made after the worker has
// handed over and which a watcher that goes first destroys unordered.
template <class T>
class QALPooled {
public:
    QALPooled() = default;
    const QFuture<void>& future() const { return m_future; }
    bool isFinished() const { return m_future.isFinished(); }
    // Waits for the work (on a thread that may wait), then its value.
    const T& result() const
    {
        QFuture<void>(m_future).waitForFinished();
        m_back.take();
        return *m_value;
    }

    // `fn` started on `pool`, `back` sent once its value is there (see
    // qalRunInPool).
    template <class Fn>
    static QALPooled start(QThreadPool* pool, Fn&& fn, QALHandOff back)
    {
        QALPooled run;
        run.m_back = back;
        run.m_future = QtConcurrent::run(pool, [handOff = QALHandOff(), back = run.m_back, value = run.m_value,
                                                fn = std::forward<Fn>(fn)]() mutable {
            handOff.take();
            *value = fn();
            back.send();
        });
        return run;
    }

private:
    QFuture<void> m_future;
    std::shared_ptr<T> m_value = std::make_shared<T>();
    QALHandOff m_back;
};

// Runs `fn` on `pool`, with what the calling thread wrote before seen by the
// pooled thread, and `back` sent once `fn` is done. Work without a value
// gives its future: take `back` where the work's side effects are read. Work
// with a value gives it as a QALPooled, whose result() takes `back`.
template <class Fn>
auto qalRunInPool(QThreadPool* pool, Fn&& fn, QALHandOff back = QALHandOff())
{
    using T = std::decay_t<decltype(fn())>;
    if constexpr (std::is_void_v<T>) {
        return QtConcurrent::run(pool, [handOff = QALHandOff(), back, fn = std::forward<Fn>(fn)]() mutable {
            handOff.take();
            fn();
            back.send();
        });
    } else {
        return QALPooled<T>::start(pool, std::forward<Fn>(fn), back);
    }
}

// The same on the global pool.
template <class Fn>
auto qalRunInPool(Fn&& fn, QALHandOff back = QALHandOff())
{
    return qalRunInPool(QThreadPool::globalInstance(), std::forward<Fn>(fn), back);
}

// What becomes of work whose context goes before the work has started.
enum class QALIfContextGoes {
    stillRun, // the work has effects of its own (a file lands)
    skipWork, // the work only feeds `done`: it is not started
};

// Runs `fn` on `pool`; `done(value)` then runs on `context`'s thread, and
// not at all when `context` went first.
template <class Fn, class Done>
void qalRunInPool(QThreadPool* pool, Fn&& fn, QObject* context, Done&& done,
                  QALIfContextGoes ifGone = QALIfContextGoes::stillRun)
{
    using T = std::decay_t<decltype(fn())>;
    static_assert(!std::is_void_v<T>, "work without a value: watch its future");
    auto* watcher = new QFutureWatcher<void>(context);
    // Set on the context's thread when the watcher goes with its context,
    // read by the pooled thread before it starts.
    auto gone = std::make_shared<std::atomic<bool>>(false);
    if (ifGone == QALIfContextGoes::skipWork)
        QObject::connect(watcher, &QObject::destroyed, [gone] { gone->store(true); });
    auto run = qalRunInPool(pool, [gone, fn = std::forward<Fn>(fn)]() mutable { return gone->load() ? T() : fn(); });
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, run, done = std::forward<Done>(done)]() mutable {
                         watcher->deleteLater();
                         done(run.result());
                     });
    watcher->setFuture(run.future());
}

// The same on the global pool.
template <class Fn, class Done>
void qalRunInPool(Fn&& fn, QObject* context, Done&& done, QALIfContextGoes ifGone = QALIfContextGoes::stillRun)
{
    qalRunInPool(QThreadPool::globalInstance(), std::forward<Fn>(fn), context, std::forward<Done>(done), ifGone);
}
