#pragma once

// A slow drive for the checked writer: the sync of a file whose name holds
// `name` waits until released, then answers `error` (0: the real sync). A
// held sync on the thread that made the drive (the window's) is only noted,
// not held, so that a sync there shows as a failure rather than a hang.
// Other files sync as ever.

#include "utils/qal_safe_file.h"
#include "testsupport/qt_wait.h"

#include <QFile>
#include <QString>
#include <QThread>
#include <QThreadPool>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <unistd.h>

class HeldSync {
public:
    HeldSync(const QString& name, int error)
        : m_window(QThread::currentThread()), m_old(QALSafeFile::syncFunction())
    {
        QALSafeFile::syncFunction() = [this, name, error](int fd) {
            if (!QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd)).contains(name))
                return ::fsync(fd) == 0 ? 0 : errno;
            std::unique_lock<std::mutex> lock(m_mutex);
            m_on = QThread::currentThread();
            ++m_syncs;
            if (m_on != m_window)
                m_released.wait(lock, [this] { return m_open; });
            return error ? error : (::fsync(fd) == 0 ? 0 : errno);
        };
    }
    ~HeldSync()
    {
        release();
        testsupport::drainPool(*QThreadPool::globalInstance());
        QALSafeFile::syncFunction() = m_old;
    }
    HeldSync(const HeldSync&) = delete;
    HeldSync& operator=(const HeldSync&) = delete;

    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_released.notify_all();
    }
    // Held syncs begun so far, and the thread of the last.
    int syncs()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_syncs;
    }
    QThread* syncedOn()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_on;
    }

private:
    QThread* const m_window;
    const QALSafeFile::SyncFunction m_old;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_open = false;
    int m_syncs = 0;
    QThread* m_on = nullptr;
};
