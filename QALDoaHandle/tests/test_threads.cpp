#include "QALDoaHandle/qalthread.h"
#include "QALDoaHandle/qalthreadpool.h"

#include "testsupport/qt_wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <memory>
#include <semaphore>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Runs the event loop of this thread until done() or a time-out.
template <typename Done>
bool spinUntil(Done done)
{
    return testsupport::waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return bool(done());
    });
}

TEST(Threads, CallbackThreadDeletesItself)
{
    std::atomic<bool> ran{false};
    QVariant seen;
    // The callback ends only once the signals below are connected.
    std::counting_semaphore<> connected(0);
    QALThread* thread = QALThread::run(
        [&](QALThreadInfo* info) {
            seen = *info->ThreadData();
            EXPECT_EQ(info->Thread(), info->Thread()->Thread());
            ran = true;
            connected.acquire();
        },
        QVariant(42), true, QStringLiteral("QALThread"));
    QPointer<QALThread> alive(thread);
    QStringList received;
    QObject::connect(thread, &QALThread::completed, [&] { received << "completed"; });
    QObject::connect(thread, &QALThread::sigCompleted, [&](const QString& label) { received << label; });
    connected.release();
    EXPECT_EQ(thread->objectName(), QString("QALThread"));
    EXPECT_EQ(thread->getLabel(), QString("NULL"));
    EXPECT_TRUE(thread->isAutoDelete());
    ASSERT_TRUE(spinUntil([&] { return alive.isNull(); }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(seen.toInt(), 42);
    EXPECT_EQ(received, QStringList({"completed", "NULL"}));
}

TEST(Threads, PostedFunctionsRunInTheThread)
{
    QALThread thread;
    thread.start();
    std::thread::id where;
    thread.Invoke([&] {
        where = std::this_thread::get_id();
        EXPECT_TRUE(thread.IsBusy());
        // A nested Invoke from the thread itself runs inline instead of waiting for itself.
        bool inner = false;
        thread.Invoke([&] { inner = true; });
        EXPECT_TRUE(inner);
    });
    EXPECT_NE(where, std::this_thread::get_id());
    EXPECT_FALSE(thread.IsBusy());

    std::counting_semaphore<> done(0);
    thread.BeginInvoke([&] { done.release(); });
    EXPECT_TRUE(done.try_acquire_for(testsupport::hangBound()));
    EXPECT_NE(thread.ThreadId(), nullptr);
    thread.quit();
    thread.wait();
}

// The caller wakes as soon as the task signals; with both threads on one
// core and the worker at the lowest priority, the caller runs before the worker
// gets any further, so a flag cleared after the signal is still seen set.
TEST(Threads, InvokeReturnsWithTheThreadIdle)
{
    cpu_set_t saved;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof saved, &saved), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &saved)) {
            CPU_SET(c, &one);
            break;
        }
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);

    QALThread thread;
    thread.start();
    thread.Invoke([&] {
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        // The lowest share, not SCHED_IDLE: on a busy machine that would
        // starve the worker for as long as the core has other work.
        setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 19);
    });
    int seenBusy = 0;
    for (int i = 0; i < 200; ++i) {
        thread.Invoke([] {});
        seenBusy += thread.IsBusy() ? 1 : 0;
    }
    EXPECT_EQ(seenBusy, 0);
    thread.quit();
    thread.wait();
    pthread_setaffinity_np(pthread_self(), sizeof saved, &saved);
}

TEST(Threads, InvokeReturnsWhenTheThreadQuitsFirst)
{
    QALThread thread;
    thread.start();
    // The event loop leaves after this task, before it reaches the next one.
    std::counting_semaphore<> inside(0);
    thread.BeginInvoke([&] {
        inside.release();
        thread.quit();
        testsupport::slowWork(std::chrono::milliseconds(100));
    });
    ASSERT_TRUE(inside.try_acquire_for(testsupport::hangBound()));
    // Run in a helper thread that is left behind should Invoke never return.
    auto state = std::make_shared<std::atomic<int>>(0);
    std::thread caller([&thread, state] {
        bool ran = false;
        thread.Invoke([&] { ran = true; });
        *state = ran ? 2 : 1;
    });
    if (!testsupport::pollFor([&state] { return state->load() != 0; })) {
        caller.detach();
        FAIL() << "Invoke still waits on a thread that has ended";
    }
    caller.join();
    EXPECT_EQ(*state, 1); // the task never ran
    thread.wait();
}

TEST(ThreadPool, MutexesByName)
{
    QALThreadPool* pool = QALThreadPool::Pool();
    EXPECT_EQ(pool, QALThreadPool::Pool());
    EXPECT_EQ(pool->getMutex("a"), pool->getMutex("a"));
    EXPECT_NE(pool->getMutex("a"), pool->getMutex("b"));
    EXPECT_EQ(pool->ToString(), QString("QALThread Number:0\n"));
    QALThreadPool::Release();
}

TEST(ThreadPool, ClearAndStatus)
{
    QALThreadPool* pool = QALThreadPool::Pool();
    QALThread* finished = pool->run([](QALThreadInfo*) {}, QVariant());
    ASSERT_TRUE(testsupport::waitForThread(*finished));
    QALThread* loop = pool->StartNewThread();
    EXPECT_EQ(pool->NumberOfThread(), 2);
    const QString status = pool->ToString();
    EXPECT_TRUE(status.startsWith("QALThread Number:2\n"));
    EXPECT_TRUE(status.contains("state='is stoped'"));
    EXPECT_TRUE(status.contains("\tQALrThread id="));
    EXPECT_TRUE(status.contains("state='is in idle'"));

    EXPECT_EQ(pool->Clear(false), 1); // only the finished one
    EXPECT_EQ(pool->NumberOfThread(), 1);
    EXPECT_TRUE(loop->isRunning());
    EXPECT_EQ(pool->Clear(true), 1); // the idle one is asked to quit
    EXPECT_EQ(pool->NumberOfThread(), 0);
    QALThreadPool::Release();
}

TEST(ThreadPool, BusyThreadsMakeRoomForAnother)
{
    QALThreadPool* pool = QALThreadPool::Pool();
    std::counting_semaphore<> started(0), release(0);
    QALThread* first = pool->BeginInvoke([&] {
        started.release();
        release.acquire();
    });
    ASSERT_TRUE(started.try_acquire_for(testsupport::hangBound()));
    std::counting_semaphore<> second(0);
    QALThread* other = pool->BeginInvoke([&] { second.release(); });
    EXPECT_NE(first, other);
    EXPECT_TRUE(second.try_acquire_for(testsupport::hangBound()));
    EXPECT_EQ(pool->NumberOfThread(), 2);
    ASSERT_TRUE(spinUntil([&] { return !other->IsBusy(); }));
    // Invoke waits for the task on an idle thread.
    bool ran = false;
    EXPECT_EQ(pool->Invoke([&] { ran = true; }), other);
    EXPECT_TRUE(ran);
    release.release();
    ASSERT_TRUE(spinUntil([&] { return !first->IsBusy(); }));
    QALThreadPool::Release();
}

} // namespace
