/*
 * Runs either one callback or an event loop on a thread, and passes tasks to threads that run a
 * loop. With a callback set, run() calls it and the thread ends; without one it stays in exec(). A
 * task goes from Invoke() or BeginInvoke() into the queue of a new QALSync that lives in the
 * target thread, where runPosted() takes it out and doSync() executes it. The busy flag is raised
 * around the work so that other threads can ask for it.
 */
#include "QALDoaHandle/qalthread.h"

#include "qaldoalog_p.h"

#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

QALThreadInfo::~QALThreadInfo() = default;

QALThread::QALThread(QObject* parent) : QThread(parent)
{
    qRegisterMetaType<std::function<void()>>("std::function<void ()>");
}

// Pairs with the release store that ends run(): once it reads true, the thread's last member
// accesses come before their destruction. It does not wait for the thread.
QALThread::~QALThread()
{
    (void)m_runEnded.load(std::memory_order_acquire);
}

QALThread* QALThread::run(const Callback& callback, const QVariant& data, bool autoDelete, const QString& name)
{
    auto* thread = new QALThread(nullptr);
    if (autoDelete)
        thread->setAutoDelete();
    thread->setObjectName(name);
    // Callback and data must be set before start(), since the new thread reads them at once. With
    // autoDelete the returned pointer is good only until the thread has finished and been deleted.
    thread->m_callback = callback;
    thread->m_data = data;
    thread->start(QThread::InheritPriority);
    return thread;
}

void QALThread::setAutoDelete()
{
    // Deletion is queued to the thread this object lives in, which therefore needs a running event
    // loop.
    connect(this, &QThread::finished, this, &QObject::deleteLater, Qt::QueuedConnection);
    m_autoDelete = true;
}

bool QALThread::isAutoDelete() const
{
    return m_autoDelete;
}

void QALThread::setCallback(const Callback& callback)
{
    m_callback = callback;
}

void QALThread::setThreadData(QVariant& data)
{
    m_data = data;
}

void QALThread::setLabel(QString label)
{
    m_label = label;
    setObjectName(label);
}

QString QALThread::getLabel() const
{
    return m_label;
}

bool QALThread::IsBusy() const
{
    return m_busy.load();
}

bool QALThread::hasCallback() const
{
    return static_cast<bool>(m_callback);
}

QALThread* QALThread::Thread()
{
    return this;
}

Qt::HANDLE QALThread::ThreadId()
{
    return m_threadId.load();
}

QVariant* QALThread::ThreadData()
{
    return &m_data;
}

int QALThread::exec()
{
    return QThread::exec();
}

void QALThread::run()
{
    m_threadId.store(QThread::currentThreadId());
    if (m_callback) {
        m_busy.store(true);
        m_callback(this);
    } else {
        exec();
    }
    // Cleared before the signals, so a directly connected slot already sees the thread as idle.
    // The release store has to remain the last access to a member.
    m_busy.store(false);
    emit completed();
    emit sigCompleted(m_label);
    m_runEnded.store(true, std::memory_order_release);
}

void QALThread::Invoke(std::function<void()> task)
{
    if (QThread::currentThread() == this) {
        // A blocking call into our own event loop would never return.
        if (task)
            task();
        return;
    }
    if (!isRunning()) {
        qCWarning(lcDoaHandle) << "QALThread::Invoke on a thread that does not run";
        return;
    }
    // Not a blocking queued call: a thread whose event loop quits before it
    // reaches the task would hold the caller for ever. Wait for the task or
    // for the thread to end, whichever comes first.
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        bool ran = false;
    };
    // Shared between the caller and the queued task, because either may let go of it first.
    auto done = std::make_shared<Done>();
    auto* sync = new QALSync(this);
    sync->setAutoDelete();
    const std::function<void()> wrapped = [this, task, done] {
        if (task)
            task();
        // The caller may ask IsBusy() as soon as it wakes.
        m_busy.store(false);
        std::lock_guard<std::mutex> lock(done->mutex);
        done->ran = true;
        done->cv.notify_all();
    };
    sync->post(wrapped);
    std::unique_lock<std::mutex> lock(done->mutex);
    // The end of the thread does not notify the condition, so it is checked every 20 ms. A 50 ms
    // task sees two timeouts and then wakes the caller directly.
    while (!done->cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return done->ran; })) {
        if (isFinished() || !isRunning()) {
            // The mutex is not recursive; locking it again below while still holding it would
            // deadlock.
            lock.unlock();
            // One last look: the task may have run just before the end.
            std::lock_guard<std::mutex> last(done->mutex);
            if (!done->ran) {
                qCWarning(lcDoaHandle) << "QALThread::Invoke: the thread ended before the task ran";
                // Its event loop is gone; the unrun call would stay queued.
                delete sync;
            }
            return;
        }
    }
}

// Returns at once. Called from this very thread it still queues the task, where Invoke() would run
// it on the spot.
void QALThread::BeginInvoke(std::function<void()> task)
{
    auto* sync = new QALSync(this);
    sync->setAutoDelete();
    sync->post(std::move(task));
}

QALSync::QALSync() = default;

QALSync::QALSync(QALThread* thread) : m_thread(thread)
{
    // Queued calls run in the thread an object lives in, so this move is what brings runPosted()
    // onto the target thread.
    moveToThread(thread);
}

void QALSync::setAutoDelete()
{
    m_autoDelete = true;
}

namespace {

std::mutex& postMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

void QALSync::post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(postMutex());
        // The task must be in the queue before the call is posted; otherwise runPosted() could
        // find nothing and return, and the task would be left behind.
        m_posted.push_back(std::move(task));
    }
    QMetaObject::invokeMethod(this, "runPosted", Qt::QueuedConnection);
}

void QALSync::runPosted()
{
    std::function<void()> task;
    {
        std::lock_guard<std::mutex> lock(postMutex());
        if (m_posted.empty())
            return;
        // Taken out under the lock but run after it is released, so a task may itself call post(),
        // which uses the same mutex.
        task = std::move(m_posted.front());
        m_posted.pop_front();
    }
    doSync(std::move(task));
}

void QALSync::doSync(std::function<void()> task)
{
    if (task) {
        if (m_thread) {
            m_thread->m_busy.store(true);
            task();
            m_thread->m_busy.store(false);
        } else {
            task();
        }
    }
    // Applies after an empty task as well. An auto-deleting object thus serves a single post.
    if (m_autoDelete)
        deleteLater();
}
