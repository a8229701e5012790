#pragma once

#include "app/app_export.h"
#include "charts/qal_chart_picture.h"

#include <QRectF>
#include <QVector>

// The waveform line: samples over the plot's width, scaled so that the
// largest magnitude touches the top or bottom edge.
class APP_EXPORT QALWaveformPainter {
public:
    // The largest absolute sample; 0 for none.
    static double peak(const float* samples, qsizetype n);
    // The polyline in pixels. Sample 0 lies on the left edge and the last on
    // the right edge. Beyond two samples per pixel column each column keeps
    // its largest and smallest sample, which draws the same picture. A peak
    // of 0 (silence) gives the centre line.
    static QVector<QPointF> points(const QRectF& rect, const float* samples, qsizetype n, double* peakOut = nullptr);
    // Adds the line to the picture; returns the peak found on the way, so
    // that the samples are read once.
    static double addTo(QALChartPicture& picture, const QRectF& rect, const float* samples, qsizetype n);
};
