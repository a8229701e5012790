/*
 * Draws the waveform of an audio slice that a loader reads for the record. A watched change runs
 * refresh, which requests the slice and marks the picture stale, and the loader's callback marks
 * it stale once more. buildPicture pairs the newest request with the last samples received.
 */
#include "pages/workpage/report/card/atlas/qal_atlas_waveform.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "pages/workpage/report/card/atlas/qal_chart_duration_menu.h"
#include "utils/qal_logger.h"

#include <QCoreApplication>
#include <QMouseEvent>

QALWaveFormAtlas::QALWaveFormAtlas(QALDataImageV1& record, QWidget* parent)
    : QALChartWidget(parent), m_record(&record), m_loader(this, &qalReadAudioSlice, [this] { invalidate(); })
{
    auto onChange = [this](const auto&) { refresh(); };
    record.scenarioMode.watch(this, onChange);
    record.cardMode.watch(this, onChange);
    record.playProgressValue.watch(this, onChange);
    record.powerACFrequency.watch(this, onChange);
    QALWaveformChart::waveDurationMode().watch(this, onChange);
    refresh();
}

QALWaveFormAtlas::~QALWaveFormAtlas() = default;

void QALWaveFormAtlas::waitForLoaded()
{
    // Handling events may start a new request, so one wait is not enough.
    while (m_loader.isRunning()) {
        m_loader.waitForFinished();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void QALWaveFormAtlas::refresh()
{
    if (!m_record)
        return;
    m_request = QALWaveformChart::sliceRequest(*m_record);
    m_loader.request(m_request);
    invalidate();
}

QALChartPicture QALWaveFormAtlas::buildPicture(QSize size)
{
    QALWaveformInput in;
    in.sampleRate = qalAcquisitionCardSamplesInfo(m_request.card).sampleRate;
    in.durationMs = m_request.durationMs;
    if (m_loader.value())
        in.samples = *m_loader.value();
    // The samples may belong to an earlier request than the rate and duration above; this flag
    // tells the painter so.
    in.pending = !m_loader.isCurrent();
    // Logged only for a finished request, since too few samples mean nothing while a load is under
    // way.
    if (m_loader.isCurrent()) {
        if (in.samples.isEmpty())
            QALLoggerManager::debug(QStringLiteral("计算waveform中"));
        else if (in.samples.size() == 1)
            QALLoggerManager::debug(QStringLiteral("采样点数过少: duration=") +
                                    QALWaveformChart::durationText(std::chrono::milliseconds(m_request.durationMs)) +
                                    QStringLiteral(", 点数=") + QString::number(in.samples.size()));
    }
    return QALWaveformChart::picture(in, size);
}

void QALWaveFormAtlas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && m_record &&
        m_record->scenarioMode() == QALScenarioSceneModeType::power) {
        const int chosen = qalExecDurationMenu(this, event->globalPos(), QALWaveformChart::waveDurationMode().get(), 24);
        // Mode 0 is a real choice, so only a negative value is ignored. The watcher on the mode
        // then starts the reload.
        if (chosen >= 0)
            QALWaveformChart::waveDurationMode().set(chosen);
        return;
    }
    QALChartWidget::mousePressEvent(event);
}
