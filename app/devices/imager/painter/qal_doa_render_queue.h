#pragma once

#include "app/app_export.h"
#include "devices/imager/data/qal_data_tools.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QALDataImageV1;
class QThreadPool;

// Renders acoustic pictures one at a time on one worker. The shared renderer
// is configured by setter calls before each render, so two renders must
// never overlap; each request carries the record's whole settings and a
// request id. While a record's render runs, newer requests for it replace
// each other, so a burst of tool changes costs at most one render beyond
// the running one, and the picture shown last is that of the last setting.
// A result older than the last one applied to its record is dropped.
class APP_EXPORT QALDoaRenderQueue : public QObject {
    Q_OBJECT
public:
    using RenderFn = std::function<QALDoaRenderResult(const QALDoaRenderInput&, const QALDoaRenderSettings&)>;

    // Renders with the application's binding and shared renderer.
    static QALDoaRenderQueue& instance();
    // Test hook: another render function for the shared queue (null: back to
    // the library).
    static void setRenderFunctionForTesting(RenderFn fn);

    explicit QALDoaRenderQueue(RenderFn fn, QObject* parent = nullptr);
    ~QALDoaRenderQueue() override;

    static QALDoaRenderSettings snapshot(const QALDataImageV1& record);

    // Queues a render of the record's frame at its play position; returns
    // the request id (ids grow with every request).
    quint64 request(QALDataImageV1* record);
    bool busy() const { return m_running; }
    quint64 lastApplied(const QALDataImageV1* record) const { return m_applied.value(record, 0); }
    int rendersStarted() const { return m_started; }
    // Blocks until nothing is queued or running (tests, benchmarks).
    void waitIdle();

signals:
    // A result stored in its record (not sent for dropped or failed ones).
    void applied(QALDataImageV1* record, quint64 id);

private:
    struct Job {
        QPointer<QALDataImageV1> record;
        quint64 id = 0;
        QALDoaRenderInput input;
        QALDoaRenderSettings settings;
    };
    void start(Job job);
    void finished(const Job& job, QALDoaRenderResult result);
    void apply(QALDataImageV1* record, quint64 id, QALDoaRenderResult result);

    RenderFn m_fn;
    std::unique_ptr<QThreadPool> m_pool;
    bool m_running = false;
    quint64 m_next = 0;
    int m_started = 0;
    // Newest waiting request per record, served in the order records asked.
    QList<QALDataImageV1*> m_order;
    QHash<QALDataImageV1*, Job> m_pending;
    QHash<const QALDataImageV1*, quint64> m_applied;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
