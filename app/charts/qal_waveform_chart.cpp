/*
 * Builds the waveform picture from a slice of audio samples: the line first, then the grid
 * labelled with the peak the line pass found. sliceRequest() describes the audio to read for a
 * record and loadInput() fetches it through the slice loader, adding the sample rate and
 * generation that picture() needs. The two generations differ in slice length, offset and the
 * handling of a single sample. picture() works from its input alone and has separate exits for too
 * small a view, one sample and no samples.
 */
#include "charts/qal_waveform_chart.h"

#include "charts/qal_coordinate_painter.h"
#include "charts/qal_spectrogram_chart.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "charts/qal_waveform_painter.h"
#include "utils/qal_constant.h"
#include "utils/qal_tr.h"

#include <cmath>
#include <limits>

Observable<int>& QALWaveformChart::waveDurationMode()
{
    static Observable<int> mode{0};
    return mode;
}

std::chrono::milliseconds QALWaveformChart::getWaveDuration(int mode, int mainsHz)
{
    return QALSpectrogramPainter::getSpectrogramDuration(mode, mainsHz);
}

// The peak must not be 0. With a height of 200 and a peak of 0.5, a value of 0.25 gives 50;
// positive values stay positive, so the caller has to turn them upwards.
double QALWaveformChart::valueToPoint(const QRectF& rect, double value, double peak)
{
    return value / peak * (rect.height() / 2.0);
}

QRectF QALWaveformChart::plotRect(QSize size)
{
    // Views up to 56 wide or 40 high leave no positive width or height, and picture() then returns
    // without drawing.
    return QRectF(QPointF(40.0, 10.0), QPointF(size.width() - 16.0, size.height() - 30.0));
}

QString QALWaveformChart::durationText(std::chrono::milliseconds duration)
{
    return qalDurationText(duration);
}

QALChartPicture QALWaveformChart::picture(const QALWaveformInput& input, QSize size)
{
    QALChartPicture pic;
    pic.size = size;
    const QRectF rect = plotRect(size);
    if (rect.width() <= 0.0 || rect.height() <= 0.0)
        return pic;
    const qsizetype n = input.samples.size();
    // A first-generation chart skips this message and draws its single sample as a flat line.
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
        // With no samples to measure, the time axis falls back on the length that was asked for.
        CoordinatePainter(input.durationMs / 1000.0, 0.0, rect, input.firstGeneration, false).addTo(pic);
        if (!input.pending)
            pic.texts.append(qalChartNoDataText(rect));
        return pic;
    }
    // The line first: it finds the peak that labels the grid.
    const double p = QALWaveformPainter::addTo(pic, rect, input.samples.constData(), n);
    // Silence has no finite level, so minus infinity is passed on explicitly. A peak of 0.5 is
    // about -6 dB.
    const double peakDb = p > 0.0 ? 20.0 * std::log10(p) : -std::numeric_limits<double>::infinity();
    // Uses the samples actually read, so a short slice gets a shorter axis: 48000 samples at 96000
    // Hz are 0.5 s.
    const double seconds = input.sampleRate > 0 ? double(n) / input.sampleRate : 0.0;
    CoordinatePainter(seconds, peakDb, rect, input.firstGeneration).addTo(pic);
    return pic;
}

QALAudioSliceRequest QALWaveformChart::sliceRequest(QALDataImageV1& record)
{
    const bool power = record.scenarioMode() == QALScenarioSceneModeType::power;
    // Only the power scenario follows the duration mode; 0 stands for one second.
    const int mode = power ? waveDurationMode().get() : 0;
    QALAudioSliceRequest r;
    r.wavPath = record.wavFullName();
    r.card = record.cardMode();
    r.position = record.playProgressValue();
    // The reader's own offset, as the record's audio window uses it.
    r.durationMs = int(getWaveDuration(mode, qalPowerFrequencyHz(record.powerACFrequency())).count());
    return r;
}

QALWaveformInput QALWaveformChart::loadInput(QALDataImageV1& record)
{
    const QALAudioSliceRequest r = sliceRequest(record);
    QALWaveformInput in;
    in.samples = QALChartSliceLoader<QVector<float>>::load(r, &qalReadAudioSlice);
    in.sampleRate = qalAcquisitionCardSamplesInfo(r.card).sampleRate;
    in.durationMs = r.durationMs;
    return in;
}

// Unlike the second generation, this passes on the record's own offset and has a fixed length.
QALAudioSliceRequest QALWaveformChart::sliceRequest(QALDataImageV0& record)
{
    QALAudioSliceRequest r;
    r.wavPath = record.wavFullName();
    r.card = record.cardMode();
    r.position = record.playProgressValue();
    r.audioVideoOffset = record.audioVideoOffset;
    r.durationMs = 1000;
    return r;
}

QALWaveformInput QALWaveformChart::loadInput(QALDataImageV0& record)
{
    const QALAudioSliceRequest r = sliceRequest(record);
    QALWaveformInput in;
    in.samples = QALChartSliceLoader<QVector<float>>::load(r, &qalReadAudioSlice);
    in.sampleRate = qalAcquisitionCardSamplesInfo(r.card).sampleRate;
    in.durationMs = r.durationMs;
    in.firstGeneration = true;
    return in;
}
