/*
 * Hands audio frames from a producer to consumers through a bounded queue. appendData adds a frame
 * and wakes the waiting threads; readData blocks until a frame, the time limit or the end of the
 * source. queueMutex guards the queue and the counters, and the reader count lets the destructor
 * wait until no thread is inside readData.
 */
#include "QALDoaHandle/qalaudiosource.h"

#include "qaldoalog_p.h"

#include <QList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

class QALAudioSourcePrivate
{
public:
    QList<QALAudioBuffer> queue;
    // One mutex for the queue and its condition, so that a frame arriving
    // between the check and the wait cannot be missed.
    mutable std::mutex queueMutex;
    std::condition_variable ready;
    int sampleRate = 0;
    int channels = 0;
    int dropCount = 0;
    QString name;
    std::atomic<bool> closing{false};
    std::atomic<bool> saving{false};
    int groups = 0;
    int timeoutMs = 30000;
    // Consumers inside readData; the destructor waits for them to leave.
    int readers = 0;
    std::condition_variable left;
};

QALAudioSource::QALAudioSource(const QString& name, int sampleRate, int channels) : d(new QALAudioSourcePrivate)
{
    d->name = name;
    d->sampleRate = sampleRate;
    d->channels = channels;
    // Rounds up to groups of eight: 208 channels give 26, 9 give 2.
    d->groups = (channels + 7) / 8;
    qRegisterMetaType<QALAudioBuffer>("QALAudioBuffer");
}

QALAudioSource::~QALAudioSource()
{
    {
        std::unique_lock<std::mutex> lock(d->queueMutex);
        // Set under the mutex so that a reader cannot miss it between its check and its wait.
        d->closing = true;
        d->ready.notify_all();
        d->left.wait(lock, [this] { return d->readers == 0; });
    }
    if (d->saving)
        stopSave();
    delete d;
}

void QALAudioSource::appendData(QALAudioBuffer buffer)
{
    if (d->closing)
        return;
    std::lock_guard<std::mutex> lock(d->queueMutex);
    // When full, the new frame is dropped and the older ones stay; the warning appears for the
    // 1st, 251st and 501st drop and so on.
    if (d->queue.size() < kQueueLength) {
        d->queue.append(buffer);
    } else if (++d->dropCount % 250 == 1) {
        qCWarning(lcDoaHandle) << "QALAudioSource::appendData : append data fail, buffer is full," << "in" << d->name;
    }
    d->ready.notify_all();
}

QVariant QALAudioSource::readData()
{
    std::unique_lock<std::mutex> lock(d->queueMutex);
    ++d->readers;
    const bool arrived = d->ready.wait_for(lock, std::chrono::milliseconds(d->timeoutMs),
                                           [this] { return !d->queue.isEmpty() || d->closing; });
    if (!arrived)
        qCWarning(lcDoaHandle) << "QALAudioSource::readData timeout";
    // Stays invalid after a timeout, or on closing with an empty queue, so callers must test it.
    QVariant frame;
    if (!d->queue.isEmpty())
        frame = QVariant::fromValue(d->queue.takeFirst());
    // The last one out lets a waiting destructor go on; nothing of d is
    // touched after this.
    if (--d->readers == 0 && d->closing)
        d->left.notify_all();
    return frame;
}

// Woken readers check the queue again and go on waiting when it is still empty.
void QALAudioSource::onDataReady()
{
    std::lock_guard<std::mutex> lock(d->queueMutex);
    d->ready.notify_all();
}

void QALAudioSource::clearData()
{
    std::lock_guard<std::mutex> lock(d->queueMutex);
    d->queue.clear();
}

void QALAudioSource::startSave(const QString&)
{
    d->saving = true;
}

void QALAudioSource::stopSave()
{
    qCDebug(lcDoaHandle) << "save audio complete";
    d->saving = false;
}

bool QALAudioSource::isSaving() const
{
    return d->saving;
}

int QALAudioSource::dropCount() const
{
    std::lock_guard<std::mutex> lock(d->queueMutex);
    return d->dropCount;
}

void QALAudioSource::setReadTimeoutMs(int ms)
{
    d->timeoutMs = ms;
}
