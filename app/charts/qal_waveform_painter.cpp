/*
 * Converts samples into the points of one polyline, scaled so that the largest finite magnitude
 * reaches the top or bottom of the rectangle. Dense input is reduced to a highest and a lowest
 * point per pixel column, while sparse input keeps one point per sample. NaN and infinite samples
 * affect neither the peak nor the line. addTo() appends the line and returns the peak, which the
 * caller can use to label a grid at the same scale.
 */
#include "charts/qal_waveform_painter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Smallest and largest of m >= 1 samples. Four independent running pairs
// keep the processor busy; a column holds hundreds of samples. A column with
// a sample that is not finite (a broken recording) is taken again without
// such samples; false when none is finite.
bool columnExtremes(const float* v, qsizetype m, float& lo, float& hi)
{
    // Every pair starts from the first sample, so a pair that gets no further samples still holds
    // a valid value.
    float mn[4] = {v[0], v[0], v[0], v[0]}, mx[4] = {v[0], v[0], v[0], v[0]};
    // Stays 0 unless a sample is NaN or infinite.
    float check[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    qsizetype i = 0;
    for (; i + 4 <= m; i += 4) {
        for (int k = 0; k < 4; ++k) {
            mn[k] = std::min(mn[k], v[i + k]);
            mx[k] = std::max(mx[k], v[i + k]);
            // A finite sample adds zero, while NaN or infinity times zero is NaN and stays in the
            // sum. This needs IEEE arithmetic; fast-math options could remove the test.
            check[k] += v[i + k] * 0.0f;
        }
    }
    for (; i < m; ++i) {
        mn[0] = std::min(mn[0], v[i]);
        mx[0] = std::max(mx[0], v[i]);
        check[0] += v[i] * 0.0f;
    }
    if (check[0] + check[1] + check[2] + check[3] + v[0] * 0.0f == 0.0f) {
        lo = std::min(std::min(mn[0], mn[1]), std::min(mn[2], mn[3]));
        hi = std::max(std::max(mx[0], mx[1]), std::max(mx[2], mx[3]));
        return true;
    }
    // Slow path: the fast extremes may be spoiled by NaN or infinity, so they are discarded.
    bool any = false;
    for (qsizetype j = 0; j < m; ++j) {
        if (!std::isfinite(v[j]))
            continue;
        lo = any ? std::min(lo, v[j]) : v[j];
        hi = any ? std::max(hi, v[j]) : v[j];
        any = true;
    }
    return any;
}

} // namespace

double QALWaveformPainter::peak(const float* samples, qsizetype n)
{
    float p = 0.0f;
    for (qsizetype i = 0; i < n; ++i) {
        if (std::isfinite(samples[i]))
            p = std::max(p, std::fabs(samples[i]));
    }
    return p;
}

QVector<QPointF> QALWaveformPainter::points(const QRectF& rect, const float* samples, qsizetype n, double* peakOut)
{
    QVector<QPointF> out;
    if (peakOut)
        *peakOut = 0.0;
    if (n <= 0 || rect.width() <= 0.0 || rect.height() <= 0.0)
        return out;
    const double left = rect.left(), width = rect.width();
    const double centre = rect.top() + rect.height() / 2.0;
    const qsizetype columns = std::max<qsizetype>(1, qsizetype(std::ceil(width)));

    // Above two samples per column every column has at least two, which meets columnExtremes()'s
    // need for one. At a width of 400, 96000 samples become 240 per column and 800 points.
    if (n > 2 * columns) {
        // One pass: the extremes of each column, and the peak from them.
        std::vector<float> lo(static_cast<std::size_t>(columns)), hi(static_cast<std::size_t>(columns));
        std::vector<bool> drawn(static_cast<std::size_t>(columns));
        float peakValue = 0.0f;
        qsizetype shown = 0;
        for (qsizetype c = 0; c < columns; ++c) {
            // Multiplying before dividing makes each column start where the previous one ends, and
            // the last one end at n.
            const qsizetype i0 = c * n / columns, i1 = (c + 1) * n / columns;
            const bool any = columnExtremes(samples + i0, i1 - i0, lo[std::size_t(c)], hi[std::size_t(c)]);
            drawn[std::size_t(c)] = any;
            if (!any)
                continue;
            ++shown;
            // The negated minimum covers negative swings, so this is the largest magnitude.
            peakValue = std::max({peakValue, -lo[std::size_t(c)], hi[std::size_t(c)]});
        }
        if (peakOut)
            *peakOut = peakValue;
        // The scale needs the peak of all columns, hence the second loop. Silence gets scale 0 and
        // a line along the centre.
        const double scale = peakValue > 0.0f ? rect.height() / 2.0 / peakValue : 0.0;
        const double dx = columns > 1 ? width / double(columns - 1) : 0.0;
        // Two points for each column counted in shown; the loop below must skip the same columns
        // or it would write past the end.
        out.resize(shown * 2);
        QPointF* dst = out.data();
        for (qsizetype c = 0; c < columns; ++c) {
            if (!drawn[std::size_t(c)])
                continue;
            const double x = left + c * dx;
            *dst++ = QPointF(x, centre - hi[std::size_t(c)] * scale);
            *dst++ = QPointF(x, centre - lo[std::size_t(c)] * scale);
        }
        return out;
    }

    const double p = peak(samples, n);
    if (peakOut)
        *peakOut = p;
    const double scale = std::isfinite(p) && p > 0.0 ? rect.height() / 2.0 / p : 0.0;
    // Handled apart because the spacing below divides by n - 1.
    if (n == 1) {
        if (!std::isfinite(samples[0]))
            return out;
        const double y = centre - samples[0] * scale;
        return {QPointF(left, y), QPointF(rect.right(), y)};
    }
    out.reserve(n);
    const double dx = width / double(n - 1);
    for (qsizetype i = 0; i < n; ++i) {
        // A skipped sample keeps its place in time, and the line joins its neighbours across the
        // gap.
        if (std::isfinite(samples[i]))
            out.append(QPointF(left + i * dx, centre - samples[i] * scale));
    }
    return out;
}

double QALWaveformPainter::addTo(QALChartPicture& picture, const QRectF& rect, const float* samples, qsizetype n)
{
    double p = 0.0;
    QALChartPolyline line;
    line.points = points(rect, samples, n, &p);
    line.color = kQALChartBlue;
    line.width = 0.0;
    // With no finite sample nothing is added, and the returned peak is 0.
    if (!line.points.isEmpty())
        picture.polylines.append(std::move(line));
    return p;
}
