#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "charts/qal_chart_slice_loader.h"
#include "charts/qal_chart_picture.h"
#include "utils/qal_observable.h"

#include <QImage>
#include <QVector>

#include <chrono>
#include <memory>

class QALDataImageV0;
class QALDataImageV1;

// The colour of a level from 0 to 1 on the 256-entry magma table.
APP_EXPORT QRgb getColorFromGradient(double level);

struct QALChartLabel {
    double position = 0.0; // a fraction of the axis, or a pixel offset
    QString text;
    bool operator==(const QALChartLabel&) const = default;
};

// One spectrogram: a column per spectrum, a pixel row per bin, bin 0 in the
// bottom row.
struct QALSpectrogramData {
    QImage bands;
    bool operator==(const QALSpectrogramData& o) const { return bands == o.bands; }
};

struct QALSpectrogramInput {
    QALSpectrogramData data;
    QALAcquisitionCardSamplesType card = QALAcquisitionCardSamplesType::k96000;
    int durationMs = 1000;
    bool firstGeneration = false;
    bool pending = false; // still being computed: no "no data"
};

// The spectrogram's picture model.
class APP_EXPORT QALSpectrogramPainter {
public:
    explicit QALSpectrogramPainter(QALSpectrogramInput input) : m_input(std::move(input)) {}

    static double getTimeStep(double seconds);
    // (10 log10(m) + 120) / 240 limited to 0..1; 0 for m <= 0 or not a number.
    static double level(double magnitude);
    // The colour image of the spectra; null for an empty list.
    static QALSpectrogramData bandImage(const QVector<QVector<double>>& spectra);
    // Time labels: position = the fraction of the time axis.
    static QVector<QALChartLabel> timeLabels(int durationMs, bool firstGeneration);
    // The second generation's time axis over `seconds`, shared with the
    // waveform's grid: 3 labels up to 0.02 s, 5 below 1 s, else one per step
    // (two decimals below 1 s); label k at the fraction k / (count - 1). A
    // length that is not positive gives the one label 0.00.
    static QVector<QALChartLabel> timeAxisLabels(double seconds);
    // Frequency labels: position = the fraction of the band height from the
    // top edge. The top edge stands for the highest bin a spectrum of the
    // card mode holds (half the rate, or 100 kHz for the 208 kHz card).
    static QVector<QALChartLabel> frequencyLabels(QALAcquisitionCardSamplesType card);

    // Shared by every second-generation spectrogram; 0 = one second, 1..5 =
    // 1, 2, 5, 10, 20 mains periods.
    static Observable<int>& spectrogramDurationMode();
    // 1000 / the mains frequency in Hz; 20 for a frequency of 0.
    static double getPeriodMs(int mainsHz);
    static std::chrono::milliseconds getSpectrogramDuration(int mode, int mainsHz);

    // The slice a second-generation record's chart shows now.
    static QALAudioSliceRequest sliceRequest(QALDataImageV1& record);
    // True for the record's own one-second window, whose spectra the record
    // holds already.
    static bool usesRecordSpectra(const QALAudioSliceRequest& request);
    static constexpr int kRecordWindowMs = 1000;
    static QALSpectrogramData compute(const QALAudioSliceRequest& request);
    // The picture input for a second-generation record, computed on this
    // thread (export).
    static QALSpectrogramInput loadInput(QALDataImageV1& record);

    // A first-generation record's own spectra of its audio window, about 94
    // per second: trunc(n x 1000 / 94) ms for n spectra.
    static int durationMs(int spectra);
    static QALSpectrogramInput input(const QALDataImageV0& record);

    QALChartPicture picture(QSize size) const;

private:
    QALSpectrogramInput m_input;
};
