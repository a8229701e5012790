/*
 * Turns a run of float samples into a polyline that fills a rectangle: zero lies on the centre
 * line and the largest absolute sample touches the top or bottom edge. A short run gives a point
 * per sample; a run longer than two samples per pixel column is reduced to the maximum and minimum
 * of each column. addTo() wraps the points as a line of a chart picture and adds nothing when
 * there are none.
 */
#include "devices/imager/painter/qal_waveform_painter.h"

#include <algorithm>
#include <cmath>
#include <vector>

double QALWaveformPainter::peak(const float* samples, qsizetype n)
{
    float p = 0.0f;
    for (qsizetype i = 0; i < n; ++i)
        p = std::max(p, std::fabs(samples[i]));
    return p;
}

QVector<QPointF> QALWaveformPainter::points(const QRectF& rect, const float* samples, qsizetype n)
{
    QVector<QPointF> out;
    if (n <= 0 || rect.width() <= 0.0 || rect.height() <= 0.0)
        return out;
    const double left = rect.left(), width = rect.width();
    const double centre = rect.top() + rect.height() / 2.0;
    const qsizetype columns = std::max<qsizetype>(1, qsizetype(std::ceil(width)));

    // Above this limit a column spans at least two samples, so samples[i0] exists for each. With n
    // = 10 and 4 columns the bounds are 0, 2, 5, 7 and 10.
    if (n > 2 * columns) {
        // One pass: the extremes of each column, and the peak from them.
        std::vector<float> lo(static_cast<std::size_t>(columns)), hi(static_cast<std::size_t>(columns));
        float peakValue = 0.0f;
        for (qsizetype c = 0; c < columns; ++c) {
            const qsizetype i0 = c * n / columns, i1 = (c + 1) * n / columns;
            float mn = samples[i0], mx = samples[i0];
            for (qsizetype i = i0 + 1; i < i1; ++i) {
                mn = std::min(mn, samples[i]);
                mx = std::max(mx, samples[i]);
            }
            lo[std::size_t(c)] = mn;
            hi[std::size_t(c)] = mx;
            peakValue = std::max({peakValue, -mn, mx});
        }
        // Silence has peak 0 and takes scale 0, a flat centre line, instead of a division by zero.
        const double scale = std::isfinite(peakValue) && peakValue > 0.0f ? rect.height() / 2.0 / peakValue : 0.0;
        const double dx = columns > 1 ? width / double(columns - 1) : 0.0;
        out.reserve(columns * 2);
        for (qsizetype c = 0; c < columns; ++c) {
            const double x = left + c * dx;
            out.append(QPointF(x, centre - hi[std::size_t(c)] * scale));
            out.append(QPointF(x, centre - lo[std::size_t(c)] * scale));
        }
        return out;
    }

    const double p = peak(samples, n);
    const double scale = std::isfinite(p) && p > 0.0 ? rect.height() / 2.0 / p : 0.0;
    // A single sample has no spacing, since n - 1 is 0, so it becomes a level line across the
    // whole width.
    if (n == 1) {
        const double y = centre - samples[0] * scale;
        return {QPointF(left, y), QPointF(rect.right(), y)};
    }
    out.reserve(n);
    const double dx = width / double(n - 1);
    for (qsizetype i = 0; i < n; ++i)
        out.append(QPointF(left + i * dx, centre - samples[i] * scale));
    return out;
}

void QALWaveformPainter::addTo(QALChartPicture& picture, const QRectF& rect, const float* samples, qsizetype n)
{
    QALChartPolyline line;
    line.points = points(rect, samples, n);
    line.color = kQALChartBlue;
    line.width = 0.0;
    if (!line.points.isEmpty())
        picture.polylines.append(std::move(line));
}
