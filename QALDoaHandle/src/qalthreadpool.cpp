/*
 * Keeps a list of threads behind one shared pool object and hands work to them. run() starts a new
 * thread for each callback, while Invoke() and BeginInvoke() reuse an idle event-loop thread or
 * start one; all three first sweep ended threads out of the list. The static lock covers the
 * shared pointer only, not the list.
 */
#include "QALDoaHandle/qalthreadpool.h"

#include <QMutexLocker>

namespace {

QMutex& poolLock()
{
    static QMutex mutex;
    return mutex;
}

QALThreadPool*& poolInstance()
{
    static QALThreadPool* pool = nullptr;
    return pool;
}

} // namespace

QALThreadPool* QALThreadPool::Pool()
{
    QMutexLocker lock(&poolLock());
    QALThreadPool*& pool = poolInstance();
    if (!pool)
        pool = new QALThreadPool;
    return pool;
}

void QALThreadPool::Release()
{
    QALThreadPool* pool = nullptr;
    {
        QMutexLocker lock(&poolLock());
        pool = poolInstance();
        // The pointer is cleared under the lock and the pool torn down outside it, so waiting for
        // threads does not block Pool(), which would create a new pool.
        poolInstance() = nullptr;
    }
    if (!pool)
        return;
    pool->Clear(true);
    delete pool;
}

QALThreadPool::~QALThreadPool()
{
    qDeleteAll(m_mutexes);
    // Threads still busy stay alive: no thread object goes while its thread runs.
}

int QALThreadPool::NumberOfThread() const
{
    return m_threads.size();
}

QString QALThreadPool::ToString() const
{
    QString text = QStringLiteral("QALThread Number:%1\n").arg(m_threads.size());
    for (QALThread* t : m_threads) {
        // The id is stored when a thread begins to run, so zero tells a thread that has not
        // started from one that has ended.
        const quintptr id = reinterpret_cast<quintptr>(t->ThreadId());
        const bool busy = t->IsBusy();
        if (t->isRunning())
            text += QStringLiteral("\tQALrThread id=%1 state='%2'\n").arg(id).arg(busy ? "is do work" : "is in idle");
        else if (id != 0)
            text += QStringLiteral("\tQALThread id=%1 state='%2'\n").arg(id).arg(busy ? "is error" : "is stoped");
        else
            text += QStringLiteral("\tQALThread id=%1 state='%2'\n").arg(id).arg(busy ? "is error" : "is ready to start");
    }
    return text;
}

QALThread* QALThreadPool::StartNewThread()
{
    auto* thread = new QALThread(nullptr);
    thread->start();
    m_threads.append(thread);
    return thread;
}

QMutex* QALThreadPool::getMutex(QString name)
{
    // A new name inserts a null entry, which is filled here; the same name later yields the same
    // mutex. The pool owns it, so it must not be used after Release().
    QMutex*& mutex = m_mutexes[name];
    if (!mutex)
        mutex = new QMutex;
    return mutex;
}

void QALThreadPool::sweep()
{
    // Runs backwards so that a removal shifts only entries already visited. Pointers to ended
    // threads become invalid after this.
    for (int i = m_threads.size() - 1; i >= 0; --i) {
        QALThread* t = m_threads[i];
        if (!t->isRunning()) {
            m_threads.removeAt(i);
            t->deleteLater();
        }
    }
}

QALThread* QALThreadPool::run(const QALThread::Callback& callback, QVariant data)
{
    sweep();
    auto* thread = new QALThread(nullptr);
    thread->setCallback(callback);
    thread->setThreadData(data);
    thread->start();
    m_threads.append(thread);
    return thread;
}

QALThread* QALThreadPool::idleLoopThread()
{
    // Threads with a callback are passed over because they run no event loop to pick up a task.
    // Busy is set when a task starts, not when it is queued, so two quick BeginInvoke() calls may
    // share a thread and run in turn.
    for (QALThread* t : m_threads)
        if (t->isRunning() && !t->hasCallback() && !t->IsBusy())
            return t;
    return StartNewThread();
}

QALThread* QALThreadPool::Invoke(std::function<void()> task)
{
    sweep();
    QALThread* t = idleLoopThread();
    t->Invoke(std::move(task));
    return t;
}

QALThread* QALThreadPool::BeginInvoke(std::function<void()> task)
{
    sweep();
    QALThread* t = idleLoopThread();
    t->BeginInvoke(std::move(task));
    return t;
}

int QALThreadPool::Clear(bool force)
{
    int removed = 0;
    for (int i = m_threads.size() - 1; i >= 0; --i) {
        QALThread* t = m_threads[i];
        if (t->isRunning()) {
            // With one ended, one idle and one busy thread, Clear(false) removes one and
            // Clear(true) two.
            if (!force || t->IsBusy())
                continue;
            t->quit();
        }
        m_threads.removeAt(i);
        // quit() only asks the loop to end; a QThread must not be deleted before it has finished.
        t->wait();
        delete t;
        ++removed;
    }
    return removed;
}
