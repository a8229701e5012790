#include "devices/imager/painter/qal_doa_render_queue.h"

#include "cfg/qal_config.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/painter/qal_acoustic_overlay_model.h"
#include "utils/qal_hand_off.h"
#include "utils/qal_run_in_pool.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>

namespace {

QALDoaRenderQueue::RenderFn& testRenderFn()
{
    static QALDoaRenderQueue::RenderFn fn;
    return fn;
}

QALDoaRenderResult libraryRender(const QALDoaRenderInput& in, const QALDoaRenderSettings& s)
{
    // The program is ending: the library's binding may be gone.
    if (!QCoreApplication::instance())
        return {};
    return renderDoaEngImage(QALConfig::doa(), QALConfig::doaHandle(), in, s);
}

} // namespace

QALDoaRenderQueue& QALDoaRenderQueue::instance()
{
    // Owned by the application: a render still running when the program
    // ends is waited for before the library and the statics it uses go.
    static QPointer<QALDoaRenderQueue> queue;
    if (!queue)
        queue = new QALDoaRenderQueue(
            [](const QALDoaRenderInput& in, const QALDoaRenderSettings& s) {
                if (const RenderFn& fn = testRenderFn())
                    return fn(in, s);
                return libraryRender(in, s);
            },
            QCoreApplication::instance());
    return *queue;
}

void QALDoaRenderQueue::setRenderFunctionForTesting(RenderFn fn) { testRenderFn() = std::move(fn); }

QALDoaRenderQueue::QALDoaRenderQueue(RenderFn fn, QObject* parent)
    : QObject(parent), m_fn(std::move(fn)), m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(1);
    m_pool->setExpiryTimeout(-1);
}

QALDoaRenderQueue::~QALDoaRenderQueue()
{
    *m_alive = false;
    m_pool->waitForDone();
}

QALDoaRenderSettings QALDoaRenderQueue::snapshot(const QALDataImageV1& r)
{
    QALDoaRenderSettings s;
    s.dynamicRange = r.dynamicRange();
    s.nephogramColor = r.nephogramColor();
    s.multiPoints = r.multiPoints();
    s.threshold = r.threshold();
    s.zoomVal = r.zoomVal();
    s.focusMode = r.focusMode();
    s.focusWindowRadius = r.focusWindowRadius();
    s.focusOutSideShowEnable = r.focusOutSideShowEnable();
    return s;
}

quint64 QALDoaRenderQueue::request(QALDataImageV1* record)
{
    if (!record)
        return 0;
    Job job{record, ++m_next, QALDoaRenderInput{record->doaResultHandle, record->playProgressValue()}, snapshot(*record)};
    if (!m_running) {
        start(job);
        return job.id;
    }
    if (!m_pending.contains(record))
        m_order.append(record);
    m_pending.insert(record, job);
    return job.id;
}

void QALDoaRenderQueue::start(Job job)
{
    m_running = true;
    ++m_started;
    std::weak_ptr<bool> alive = m_alive;
    RenderFn fn = m_fn;
    // Not QThreadPool::start: a thread already waiting in the pool would read
    // the job's copy made after a hand-off sent in it.
    qalRunInPool(m_pool.get(), [this, alive, fn, job] {
        QALDoaRenderResult result = fn(job.input, job.settings);
        if (alive.expired())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, alive, job, result = std::move(result), back = QALHandOff()]() mutable {
                back.take();
                if (!alive.expired())
                    finished(job, std::move(result));
            },
            Qt::QueuedConnection);
    });
}

void QALDoaRenderQueue::finished(const Job& job, QALDoaRenderResult result)
{
    m_running = false;
    if (job.record)
        apply(job.record, job.id, std::move(result));
    while (!m_order.isEmpty()) {
        QALDataImageV1* next = m_order.takeFirst();
        Job pending = m_pending.take(next);
        if (pending.record) {
            start(pending);
            break;
        }
    }
}

void QALDoaRenderQueue::apply(QALDataImageV1* record, quint64 id, QALDoaRenderResult result)
{
    if (id <= m_applied.value(record, 0) || !result.valid)
        return;
    m_applied.insert(record, id);
    // Peaks, rates and the kept point follow from the render: not edits.
    const QALDerivedWrites derived = record->derivedWrites();
    record->doaPeaksList.update([&](QList<fpoint2d>& l) { l = result.peaks; });
    if (record->scenarioMode() == QALScenarioSceneModeType::gas)
        record->recalculateGasLeak();
    // The point count may have changed with this render: the chosen peak
    // must still be one of those now reported.
    qal_overlay::clampSelectedPointIndex(*record);
    record->doaImage.update([&](QImage& image) { image = std::move(result.image); });
    emit applied(record, id);
}

void QALDoaRenderQueue::waitIdle()
{
    while (m_running || !m_pending.isEmpty()) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
}
