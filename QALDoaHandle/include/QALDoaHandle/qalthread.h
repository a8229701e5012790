#pragma once

// The library's worker threads: a QThread that either runs one callback and
// ends, or runs an event loop into which other threads post functions.

#include "QALDoaHandle/qal_doa_handle_export.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <deque>
#include <functional>

Q_DECLARE_METATYPE(std::function<void()>)

class QALThread;

// What a callback sees of the thread it runs on.
class QALDOAHANDLE_EXPORT QALThreadInfo {
public:
    virtual ~QALThreadInfo();
    virtual QALThread* Thread() = 0;
    virtual Qt::HANDLE ThreadId() = 0;
    virtual QVariant* ThreadData() = 0;
    // Runs an event loop in the calling thread until it is told to quit.
    virtual int exec() = 0;
};

class QALDOAHANDLE_EXPORT QALThread : public QThread, public QALThreadInfo {
    Q_OBJECT
public:
    using Callback = std::function<void(QALThreadInfo*)>;

    explicit QALThread(QObject* parent = nullptr);
    ~QALThread() override;

    // A new thread without parent running callback, started at once with the
    // caller's priority; with autoDelete the object deletes itself (through
    // the event loop of the thread that made it) after it finished.
    static QALThread* run(const Callback& callback, const QVariant& data, bool autoDelete, const QString& name);

    void setAutoDelete();
    bool isAutoDelete() const;
    void setCallback(const Callback& callback);
    void setThreadData(QVariant& data);
    void setLabel(QString label);
    QString getLabel() const;
    bool IsBusy() const;
    bool hasCallback() const;

    QALThread* Thread() override;
    Qt::HANDLE ThreadId() override;
    QVariant* ThreadData() override;
    int exec() override;

    // Runs task in this thread's event loop and returns when it has run (at
    // once, inline, when called from this thread itself).
    void Invoke(std::function<void()> task);
    // The same, returning at once.
    void BeginInvoke(std::function<void()> task);

signals:
    void completed();
    void sigCompleted(QString lableName);

protected:
    void run() override;

private:
    friend class QALSync;
    Callback m_callback;
    std::atomic<Qt::HANDLE> m_threadId{nullptr};
    QVariant m_data;
    bool m_autoDelete = false;
    std::atomic<bool> m_busy{false};
    QString m_label = QStringLiteral("NULL");
    // Set last in run() and read by the destructor: the end of the thread's
    // work is then ordered before its deletion as the thread checker sees it
    // (Qt's own hand-off through the finished signal or wait() is not).
    std::atomic<bool> m_runEnded{false};
};

// Runs posted functions in the thread it lives in.
class QALDOAHANDLE_EXPORT QALSync : public QObject {
    Q_OBJECT
public:
    QALSync();
    explicit QALSync(QALThread* thread);
    void setAutoDelete();

    // Runs `task` in the object's thread through its event loop. The task is
    // handed over under a lock rather than as an argument of the queued call,
    // so that the thread checker sees the hand-over (and the object's own
    // making, which Qt's queue hands over unseen).
    void post(std::function<void()> task);

public slots:
    void doSync(std::function<void()> task);

private slots:
    void runPosted();

private:
    std::deque<std::function<void()>> m_posted; // under a lock shared by all
    bool m_autoDelete = false;
    QALThread* m_thread = nullptr;
};
