/*
 * Shows a spectrogram taken either from the record's own spectra or from an audio slice that a
 * loader computes. Each watched change runs refresh, which derives a request, picks the source and
 * marks the picture stale. buildPicture then paints what is at hand, flagging it as pending while
 * the loader is behind.
 */
#include "pages/workpage/report/card/atlas/qal_atlas_spectrogram.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "pages/workpage/report/card/atlas/qal_chart_duration_menu.h"

#include <QCoreApplication>
#include <QMouseEvent>

// ---- second-generation view ----------------------------------------------------

QALSpectrogramWidget::QALSpectrogramWidget(QALDataImageV1& record, QWidget* parent)
    : QALChartWidget(parent), m_record(&record), m_loader(this, &QALSpectrogramPainter::compute, [this] { invalidate(); })
{
    auto onChange = [this](const auto&) { refresh(); };
    record.scenarioMode.watch(this, onChange);
    record.cardMode.watch(this, onChange);
    record.playProgressValue.watch(this, onChange);
    record.powerACFrequency.watch(this, onChange);
    record.fftDataList.watch(this, onChange);
    QALSpectrogramPainter::spectrogramDurationMode().watch(this, onChange);
    refresh();
}

QALSpectrogramWidget::~QALSpectrogramWidget() = default;

void QALSpectrogramWidget::waitForLoaded()
{
    // Handling the posted events may start another slice, so the state is tested again after each
    // round.
    while (m_loader.isRunning()) {
        m_loader.waitForFinished();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void QALSpectrogramWidget::refresh()
{
    if (!m_record)
        return;
    const QALAudioSliceRequest request = QALSpectrogramPainter::sliceRequest(*m_record);
    const bool fromRecord = QALSpectrogramPainter::usesRecordSpectra(request);
    if (fromRecord) {
        m_recordData = QALSpectrogramPainter::bandImage(m_record->fftDataList());
    } else if (request == m_request && m_fromRecord == fromRecord) {
        // Leaving early avoids loading the same slice again.
        return; // a change the slice does not depend on (the record's spectra)
    } else {
        m_loader.request(request);
    }
    // Stored only now, since the test above compares against the previous request and source.
    m_request = request;
    m_fromRecord = fromRecord;
    invalidate();
}

QALChartPicture QALSpectrogramWidget::buildPicture(QSize size)
{
    QALSpectrogramInput in;
    in.card = m_request.card;
    in.durationMs = m_request.durationMs;
    if (m_fromRecord) {
        in.data = m_recordData;
    } else {
        // While a new slice is computed the last one stays on screen.
        if (m_loader.value())
            in.data = *m_loader.value();
        in.pending = !m_loader.isCurrent();
    }
    return QALSpectrogramPainter(in).picture(size);
}

void QALSpectrogramWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && m_record &&
        m_record->scenarioMode() == QALScenarioSceneModeType::power) {
        const int chosen = qalExecDurationMenu(this, event->globalPos(), QALSpectrogramPainter::spectrogramDurationMode().get(), 20);
        // Zero is a valid choice and only -1 means dismissed. Setting the mode reaches refresh
        // through the watcher made in the constructor.
        if (chosen >= 0)
            QALSpectrogramPainter::spectrogramDurationMode().set(chosen);
        // The base class does not see this press, even when the menu was dismissed.
        return;
    }
    QALChartWidget::mousePressEvent(event);
}
