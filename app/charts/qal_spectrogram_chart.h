#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "charts/qal_chart_slice_loader.h"
#include "pages/workpage/report/card/atlas/qal_chart_widget.h"
#include "utils/qal_observable.h"

#include <QImage>
#include <QPointer>
#include <QVector>

#include <chrono>
#include <memory>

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
    // Frequency labels: position = the fraction of the band height from the
    // top edge. The top edge stands for the highest bin a spectrum of the
    // card mode holds (half the rate, or 100 kHz for the 208 kHz card).
    static QVector<QALChartLabel> frequencyLabels(QALAcquisitionCardSamplesType card);

    QALChartPicture picture(QSize size) const;

private:
    QALSpectrogramInput m_input;
};

// The chart over a second-generation record. The slice follows the play
// position; in the power scene its length follows the duration mode.
class APP_EXPORT QALSpectrogramWidget : public QALChartWidget {
    Q_OBJECT
public:
    explicit QALSpectrogramWidget(QALDataImageV1& record, QWidget* parent = nullptr);
    ~QALSpectrogramWidget() override;

    // Shared by every second-generation spectrogram; 0 = one second, 1..5 =
    // 1, 2, 5, 10, 20 mains periods.
    static Observable<int>& spectrogramDurationMode();
    // 1000 / the mains frequency in Hz; 20 for a frequency of 0.
    static double getPeriodMs(int mainsHz);
    static std::chrono::milliseconds getSpectrogramDuration(int mode, int mainsHz);

    // The slice the chart shows for the record now.
    static QALAudioSliceRequest sliceRequest(QALDataImageV1& record);
    // True for the record's own one-second window, whose spectra the record
    // holds already.
    static bool usesRecordSpectra(const QALAudioSliceRequest& request);
    static constexpr int kRecordWindowMs = 1000;
    static QALSpectrogramData compute(const QALAudioSliceRequest& request);
    // The picture input for the record, computed on this thread (export).
    static QALSpectrogramInput loadInput(QALDataImageV1& record);

    bool isLoading() const { return m_loader.isRunning(); }
    void waitForLoaded();

protected:
    QALChartPicture buildPicture(QSize size) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refresh();

    QPointer<QALDataImageV1> m_record;
    QALAudioSliceRequest m_request;
    bool m_fromRecord = false;
    QALSpectrogramData m_recordData;
    QALChartSliceLoader<QALSpectrogramData> m_loader;
};
