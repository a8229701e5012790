#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "charts/qal_chart_picture.h"

#include <QSize>
#include <QVector>

class QALDataImageV0;
class QALDataImageV1;

// The frequency axis of a card mode.
struct QALFFTAxis {
    int halfRate = 0; // Hz
    int axisMax = 0;  // Hz
    int interval = 0; // Hz between labelled ticks
};

// A level axis chosen from the data.
struct QALFFTLevelAxis {
    double min = 0.0;
    double max = 0.0;
    double step = 0.0;
};

struct QALFFTInput {
    QVector<double> spectrum; // magnitudes of bins 0.. of one block
    QALAcquisitionCardSamplesType card = QALAcquisitionCardSamplesType::k96000;
};

struct QALFFTParams {
    QSize size;
};

// The FFT chart's picture model: the first spectrum as a line over
// frequency in dB SPL.
class APP_EXPORT QALFFTChart {
public:
    static QALFFTAxis axisFor(int sampleRate);
    // "0", "6k", "1.5k": values from 1000 up in kHz with at most one decimal.
    static QString tickLabel(int hz);
    // (Hz, dB SPL) per bin: bin i lies at i x rate / block length, so the
    // last bin of a full spectrum is at half the rate; bins beyond the axis
    // and values that give no finite level are left out.
    static QVector<QPointF> points(const QALFFTInput& input);
    // 1-2-5 steps around the levels; a fixed 0..120 dB without points.
    static QALFFTLevelAxis levelAxis(const QVector<QPointF>& points);
    static QALChartPicture picture(const QALFFTInput& input, const QALFFTParams& params);
    // The first spectrum the record holds for the screen.
    static QALFFTInput input(const QALDataImageV1& record);
    static QALFFTInput input(const QALDataImageV0& record);
};
