/*
 * Runs steps one after another on the runner's thread, returning to the event loop between them so
 * that other events get their turn. run stores the steps and callbacks, then runNext does one step
 * and schedules itself by timer until the list is used up or a step throws.
 */
#include "utils/qal_step_runner.h"

#include "utils/qal_logger.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

#include <exception>
#include <typeinfo>

QALStepRunner::QALStepRunner(QObject* parent) : QObject(parent) {}

void QALStepRunner::run(QVector<Step> steps, std::function<void(int)> onProgress, std::function<void()> onDone,
                        std::function<void(const QString&, const QString&)> onError)
{
    m_steps = std::move(steps);
    m_index = 0;
    m_onProgress = std::move(onProgress);
    m_onDone = std::move(onDone);
    m_onError = std::move(onError);
    m_running = true;
    runNext();
}

void QALStepRunner::runNext()
{
    // An empty list gets here straight from run, so onDone is called before run returns.
    if (m_index >= m_steps.size()) {
        m_running = false;
        if (m_onDone)
            m_onDone();
        return;
    }
    const Step step = m_steps[m_index++];
    QElapsedTimer took;
    took.start();
    try {
        if (!step.startLog.isEmpty())
            QALLoggerManager::info(step.startLog);
        if (step.work)
            step.work();
    } catch (const std::exception& e) {
        m_running = false;
        if (m_onError)
            m_onError(QString::fromUtf8(e.what()), QString::fromUtf8(typeid(e).name()));
        return;
    } catch (...) {
        m_running = false;
        if (m_onError)
            m_onError(QStringLiteral("unknown error"), QStringLiteral("unknown"));
        return;
    }
    if (m_onProgress)
        m_onProgress(step.progress);
    // The pause counts from the step's start, onProgress included: were m_pauseMs 100, a 30 ms
    // step would wait 70 and a 150 ms step 0.
    const qint64 rest = std::max<qint64>(0, m_pauseMs - took.elapsed());
    QTimer::singleShot(int(rest), this, [this] { runNext(); });
}
