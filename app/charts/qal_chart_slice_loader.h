#pragma once

// Off-thread work of the audio charts: reading a slice of a recording (and
// transforming it) runs on the thread pool; the results are kept per
// recording, position, duration and card mode, so that scrolling back and
// forth or repainting never reads the file again.

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "utils/qal_run_in_pool.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <utility>

struct QALAudioSliceRequest {
    QString wavPath;
    QALAcquisitionCardSamplesType card = QALAcquisitionCardSamplesType::k96000;
    double position = 0.0; // play position 0..1
    double audioVideoOffset = 1.0;
    int durationMs = 1000;

    bool operator==(const QALAudioSliceRequest&) const = default;
};

// The slice a request names, as the recording's samples.
APP_EXPORT QVector<float> qalReadAudioSlice(const QALAudioSliceRequest& request);

// A small process-wide store of results by request, newest first.
template <typename T>
class QALChartCache {
public:
    static QALChartCache& instance()
    {
        static QALChartCache cache;
        return cache;
    }
    std::optional<T> find(const QALAudioSliceRequest& key)
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_items.begin(); it != m_items.end(); ++it) {
            if (it->first == key) {
                m_items.splice(m_items.begin(), m_items, it);
                return m_items.front().second;
            }
        }
        return std::nullopt;
    }
    void put(const QALAudioSliceRequest& key, const T& value)
    {
        std::lock_guard lock(m_mutex);
        m_items.remove_if([&](const auto& item) { return item.first == key; });
        m_items.emplace_front(key, value);
        while (m_items.size() > kCapacity)
            m_items.pop_back();
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_items.clear();
    }

private:
    static constexpr std::size_t kCapacity = 24;
    std::mutex m_mutex;
    std::list<std::pair<QALAudioSliceRequest, T>> m_items;
};

// Runs `compute` for the latest request on the thread pool, one at a time;
// a request that is overtaken while running is not shown. `ready` runs on the
// owner's thread when the value for the latest request is there.
template <typename T>
class QALChartSliceLoader {
public:
    using Compute = std::function<T(const QALAudioSliceRequest&)>;

    QALChartSliceLoader(QObject* owner, Compute compute, std::function<void()> ready)
        : m_owner(owner), m_compute(std::move(compute)), m_ready(std::move(ready))
    {
        m_watcher = new QFutureWatcher<void>(owner);
        QObject::connect(m_watcher, &QFutureWatcherBase::finished, owner, [this] { finished(); });
    }
    QALChartSliceLoader(const QALChartSliceLoader&) = delete;
    QALChartSliceLoader& operator=(const QALChartSliceLoader&) = delete;
    ~QALChartSliceLoader()
    {
        // The worker holds copies only; waiting keeps its result from landing
        // in a watcher that is gone.
        m_watcher->disconnect();
        m_watcher->waitForFinished();
    }

    // Asks for the value of `request`; a stored value is taken at once.
    void request(const QALAudioSliceRequest& request)
    {
        if (m_latest && *m_latest == request && (m_value || m_running))
            return;
        m_latest = request;
        if (auto hit = QALChartCache<T>::instance().find(request)) {
            m_value = std::move(*hit);
            m_valueKey = request;
            if (m_ready)
                m_ready();
            return;
        }
        if (!m_running)
            start(request);
    }

    // The value of the latest request, when it is there.
    const std::optional<T>& value() const { return m_value; }
    bool isCurrent() const { return m_value && m_latest && m_valueKey == *m_latest; }
    bool isRunning() const { return m_running; }
    void waitForFinished() { m_watcher->waitForFinished(); }

    // The value of `request` now, from the store or computed on this thread.
    static T load(const QALAudioSliceRequest& request, const Compute& compute)
    {
        if (auto hit = QALChartCache<T>::instance().find(request))
            return std::move(*hit);
        T value = compute(request);
        QALChartCache<T>::instance().put(request, value);
        return value;
    }

private:
    void start(const QALAudioSliceRequest& request)
    {
        m_running = true;
        m_runningKey = request;
        Compute compute = m_compute;
        m_run = qalRunInPool([compute, request] { return load(request, compute); });
        m_watcher->setFuture(m_run.future());
    }
    void finished()
    {
        m_running = false;
        const T result = m_run.result();
        if (m_latest && m_runningKey == *m_latest) {
            m_value = result;
            m_valueKey = m_runningKey;
            if (m_ready)
                m_ready();
        } else if (m_latest) {
            request(*std::exchange(m_latest, std::nullopt));
        }
    }

    QObject* m_owner;
    Compute m_compute;
    std::function<void()> m_ready;
    QFutureWatcher<void>* m_watcher = nullptr;
    QALPooled<T> m_run; // the running slice, back from the pool
    std::optional<QALAudioSliceRequest> m_latest;
    QALAudioSliceRequest m_runningKey;
    QALAudioSliceRequest m_valueKey;
    std::optional<T> m_value;
    bool m_running = false;
};
