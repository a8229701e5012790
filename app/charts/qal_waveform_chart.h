#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "charts/qal_chart_slice_loader.h"
#include "charts/qal_chart_picture.h"
#include "utils/qal_observable.h"

#include <QVector>

#include <chrono>

class QALDataImageV0;
class QALDataImageV1;

struct QALWaveformInput {
    QVector<float> samples;
    int sampleRate = 96000;
    int durationMs = 1000; // asked length, for the time axis before a slice is there
    bool firstGeneration = false;
    bool pending = false; // still being read: no "no data"
};

// The waveform chart's picture model: the grid of CoordinatePainter below
// the line of QALWaveformPainter.
class APP_EXPORT QALWaveformChart {
public:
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

    static QALChartPicture picture(const QALWaveformInput& input, QSize size);

    // The slice a record's chart shows now: the duration mode's length for
    // the second generation, one second for the first.
    static QALAudioSliceRequest sliceRequest(QALDataImageV1& record);
    static QALAudioSliceRequest sliceRequest(QALDataImageV0& record);
    // The picture input for a record, read on this thread (export).
    static QALWaveformInput loadInput(QALDataImageV1& record);
    static QALWaveformInput loadInput(QALDataImageV0& record);
};
