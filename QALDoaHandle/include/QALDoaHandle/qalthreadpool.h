#pragma once

// The process's list of worker threads and its table of named mutexes. Used
// from one thread at a time.

#include "QALDoaHandle/qal_doa_handle_export.h"
#include "QALDoaHandle/qalthread.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

class QALDOAHANDLE_EXPORT QALThreadPool {
public:
    static QALThreadPool* Pool();
    // Clear(true), then the pool goes; the next Pool() makes a new one.
    static void Release();

    int NumberOfThread() const;
    QString ToString() const;
    QALThread* StartNewThread();
    QMutex* getMutex(QString name);
    QALThread* run(const QALThread::Callback& callback, QVariant data);
    QALThread* Invoke(std::function<void()> task);
    QALThread* BeginInvoke(std::function<void()> task);
    // Removes finished threads, and with force idle running ones too (asked
    // to quit and waited for); busy ones stay. Returns how many were removed.
    int Clear(bool force);

private:
    QALThreadPool() = default;
    ~QALThreadPool();
    void sweep();
    QALThread* idleLoopThread();

    QList<QALThread*> m_threads;
    QHash<QString, QMutex*> m_mutexes;
};
