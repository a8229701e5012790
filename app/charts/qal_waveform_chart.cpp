#include "charts/qal_waveform_chart.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/painter/qal_waveform_painter.h"
#include "charts/qal_spectrogram_chart.h"
#include "pages/workpage/report/card/atlas/qal_chart_duration_menu.h"
#include "charts/qal_coordinate_painter.h"
#include "utils/qal_logger.h"
#include "utils/qal_tr.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <cmath>

QALWaveFormAtlas::QALWaveFormAtlas(QALDataImageV1& record, QWidget* parent)
    : QALChartWidget(parent), m_record(&record), m_loader(this, &qalReadAudioSlice, [this] { invalidate(); })
{
    auto onChange = [this](const auto&) { refresh(); };
    record.scenarioMode.watch(this, onChange);
    record.cardMode.watch(this, onChange);
    record.playProgressValue.watch(this, onChange);
    record.powerACFrequency.watch(this, onChange);
    waveDurationMode().watch(this, onChange);
    refresh();
}

QALWaveFormAtlas::~QALWaveFormAtlas() = default;

Observable<int>& QALWaveFormAtlas::waveDurationMode()
{
    static Observable<int> mode{0};
    return mode;
}

std::chrono::milliseconds QALWaveFormAtlas::getWaveDuration(int mode, int mainsHz)
{
    return QALSpectrogramWidget::getSpectrogramDuration(mode, mainsHz);
}

double QALWaveFormAtlas::valueToPoint(const QRectF& rect, double value, double peak)
{
    return value / peak * (rect.height() / 2.0);
}

QRectF QALWaveFormAtlas::plotRect(QSize size)
{
    return QRectF(QPointF(40.0, 10.0), QPointF(size.width() - 16.0, size.height() - 30.0));
}

QString QALWaveFormAtlas::durationText(std::chrono::milliseconds duration)
{
    const qint64 ms = duration.count();
    const qint64 h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60, micro = ms % 1000 * 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(h)
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'))
        .arg(micro, 6, 10, QLatin1Char('0'));
}

QALChartPicture QALWaveFormAtlas::picture(const QALWaveformInput& input, QSize size)
{
    QALChartPicture pic;
    pic.size = size;
    const QRectF rect = plotRect(size);
    if (rect.width() <= 0.0 || rect.height() <= 0.0)
        return pic;
    const qsizetype n = input.samples.size();
    if (n == 1 && !input.firstGeneration) {
        QALChartText t;
        t.text = qalTr(QStringLiteral("采样点数过少，无法绘制波形"));
        t.style.color = QColor(0x99, 0x99, 0x99);
        t.box = QRectF(QPointF(0, 0), QSizeF(size));
        t.alignment = Qt::AlignCenter;
        pic.texts.append(t);
        return pic;
    }
    if (n == 0) {
        CoordinatePainter(input.durationMs / 1000.0, 0.0, rect, input.firstGeneration, false).addTo(pic);
        if (!input.pending)
            pic.texts.append(qalChartNoDataText(rect));
        return pic;
    }
    // The line first: it finds the peak that labels the grid.
    const double p = QALWaveformPainter::addTo(pic, rect, input.samples.constData(), n);
    const double peakDb = p > 0.0 ? 20.0 * std::log10(p) : -std::numeric_limits<double>::infinity();
    const double seconds = input.sampleRate > 0 ? double(n) / input.sampleRate : 0.0;
    CoordinatePainter(seconds, peakDb, rect, input.firstGeneration).addTo(pic);
    return pic;
}

QALAudioSliceRequest QALWaveFormAtlas::sliceRequest(QALDataImageV1& record)
{
    const bool power = record.scenarioMode() == QALScenarioSceneModeType::power;
    const int mode = power ? waveDurationMode().get() : 0;
    QALAudioSliceRequest r;
    r.wavPath = record.wavFullName();
    r.card = record.cardMode();
    r.position = record.playProgressValue();
    // The reader's own offset, as the record's audio window uses it.
    r.durationMs = int(getWaveDuration(mode, qalPowerFrequencyHz(record.powerACFrequency())).count());
    return r;
}

QALWaveformInput QALWaveFormAtlas::loadInput(QALDataImageV1& record)
{
    const QALAudioSliceRequest r = sliceRequest(record);
    QALWaveformInput in;
    in.samples = QALChartSliceLoader<QVector<float>>::load(r, &qalReadAudioSlice);
    in.sampleRate = qalAcquisitionCardSamplesInfo(r.card).sampleRate;
    in.durationMs = r.durationMs;
    return in;
}

void QALWaveFormAtlas::waitForLoaded()
{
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
    m_request = sliceRequest(*m_record);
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
    in.pending = !m_loader.isCurrent();
    if (m_loader.isCurrent()) {
        if (in.samples.isEmpty())
            QALLoggerManager::debug(QStringLiteral("计算waveform中"));
        else if (in.samples.size() == 1)
            QALLoggerManager::debug(QStringLiteral("采样点数过少: duration=") +
                                    durationText(std::chrono::milliseconds(m_request.durationMs)) +
                                    QStringLiteral(", 点数=") + QString::number(in.samples.size()));
    }
    return picture(in, size);
}

void QALWaveFormAtlas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && m_record &&
        m_record->scenarioMode() == QALScenarioSceneModeType::power) {
        const int chosen = qalExecDurationMenu(this, event->globalPos(), waveDurationMode().get(), 24);
        if (chosen >= 0)
            waveDurationMode().set(chosen);
        return;
    }
    QALChartWidget::mousePressEvent(event);
}
