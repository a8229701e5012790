/*
 * Draws one slice of a first-generation record's audio. A move of the play position or a new card
 * mode makes refresh request another slice, and the loader's callback has the picture built again.
 * Until then buildPicture shows the previous samples and marks them as pending.
 */
#include "pages/workpage/report/card/atlas/qal_atlas_waveform_v0.h"

#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "utils/qal_logger.h"

#include <QCoreApplication>

QALWaveFormAtlasV0::QALWaveFormAtlasV0(QALDataImageV0& record, QWidget* parent)
    : QALChartWidget(parent), m_record(&record), m_loader(this, &qalReadAudioSlice, [this] { invalidate(); })
{
    auto onChange = [this](const auto&) { refresh(); };
    record.playProgressValue.watch(this, onChange);
    record.cardMode.watch(this, onChange);
    refresh();
}

QALWaveFormAtlasV0::~QALWaveFormAtlasV0() = default;

void QALWaveFormAtlasV0::waitForLoaded()
{
    // Handling events may start a new request, so waiting once is not enough.
    while (m_loader.isRunning()) {
        m_loader.waitForFinished();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void QALWaveFormAtlasV0::refresh()
{
    if (!m_record)
        return;
    m_request = QALWaveformChart::sliceRequest(*m_record);
    m_loader.request(m_request);
    invalidate();
}

QALChartPicture QALWaveFormAtlasV0::buildPicture(QSize size)
{
    QALWaveformInput in;
    in.sampleRate = qalAcquisitionCardSamplesInfo(m_request.card).sampleRate;
    in.durationMs = m_request.durationMs;
    in.firstGeneration = true;
    if (m_loader.value())
        in.samples = *m_loader.value();
    in.pending = !m_loader.isCurrent();
    // An empty result counts only once the loader has caught up with the newest request.
    if (m_loader.isCurrent() && in.samples.isEmpty())
        QALLoggerManager::debug(QStringLiteral("计算waveform中"));
    return QALWaveformChart::picture(in, size);
}
