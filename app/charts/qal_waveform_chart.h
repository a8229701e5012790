#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "charts/qal_chart_slice_loader.h"
#include "pages/workpage/report/card/atlas/qal_chart_widget.h"
#include "utils/qal_observable.h"

#include <QPointer>
#include <QVector>

#include <chrono>

class QALDataImageV1;

struct QALWaveformInput {
    QVector<float> samples;
    int sampleRate = 96000;
    int durationMs = 1000; // asked length, for the time axis before a slice is there
    bool firstGeneration = false;
    bool pending = false; // still being read: no "no data"
};

// The waveform chart: the grid of CoordinatePainter below the line of
// QALWaveformPainter, over a second-generation record.
class APP_EXPORT QALWaveFormAtlas : public QALChartWidget {
    Q_OBJECT
public:
    explicit QALWaveFormAtlas(QALDataImageV1& record, QWidget* parent = nullptr);
    ~QALWaveFormAtlas() override;

    // Shared by every second-generation waveform, apart from the
    // spectrogram's: 0 = one second, 1..5 = 1, 2, 5, 10, 20 mains periods.
    static Observable<int>& waveDurationMode();
    static std::chrono::milliseconds getWaveDuration(int mode, int mainsHz);
    // value / peak x (rectangle height / 2).
    static double valueToPoint(const QRectF& rect, double value, double peak);
    // Plot rectangle of a view: left 40, top 10, right W - 16, bottom H - 30.
    static QRectF plotRect(QSize size);
    // "0:00:00.020000" for a debug line.
    static QString durationText(std::chrono::milliseconds duration);

    using QALChartWidget::picture;
    static QALChartPicture picture(const QALWaveformInput& input, QSize size);

    static QALAudioSliceRequest sliceRequest(QALDataImageV1& record);
    static QALWaveformInput loadInput(QALDataImageV1& record);

    bool isLoading() const { return m_loader.isRunning(); }
    void waitForLoaded();

protected:
    QALChartPicture buildPicture(QSize size) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refresh();

    QPointer<QALDataImageV1> m_record;
    QALAudioSliceRequest m_request;
    QALChartSliceLoader<QVector<float>> m_loader;
};
