/*
 * Draws a spectrum as a level curve over frequency. The input carries the card mode and one
 * spectrum; points turns its bins into Hz and dB, levelAxis picks a rounded range around them, and
 * picture lays out ticks, grid, axes and curve. The card mode decides both the bin width and the
 * frequency axis, so it must belong to the same recording as the spectrum. Without usable points
 * the axes are still drawn, with a text in place of the curve.
 */
#include "charts/qal_fft_chart.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMarginLeft = 10, kMarginTop = 10, kMarginRight = 14, kMarginBottom = 10;
const QColor kGridColor(0xE5, 0xE5, 0xE5);

QString levelLabel(double value, double step)
{
    const int decimals = step < 1.0 ? 1 : 0;
    return qalChartNumber(value, decimals);
}

} // namespace

QALFFTAxis QALFFTChart::axisFor(int sampleRate)
{
    // The interval divides the axis evenly: 48000 / 6000 and 96000 / 12000 give 8 steps, 100000 /
    // 10000 gives 10. At 208000 the axis therefore ends below half the sampling rate.
    switch (sampleRate) {
    case 96000:
        return {48000, 48000, 6000};
    case 192000:
        return {96000, 96000, 12000};
    case 208000:
        return {104000, 100000, 10000};
    default:
        return {sampleRate / 2, 96000, 12000};
    }
}

QString QALFFTChart::tickLabel(int hz)
{
    if (hz < 1000)
        return QString::number(hz);
    // The fixed decimal protects the zeros of the whole number: 100000 gives "100.0", trimmed to
    // "100." and then "100k". 1500 stays "1.5k".
    QString s = QString::number(hz / 1000.0, 'f', 1);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s + QLatin1Char('k');
}

QVector<QPointF> QALFFTChart::points(const QALFFTInput& input)
{
    const QALAcquisitionCardSamplesInfo info = qalAcquisitionCardSamplesInfo(input.card);
    const QALFFTAxis axis = axisFor(info.sampleRate);
    QVector<QPointF> out;
    if (info.frameLength <= 0)
        return out;
    // Bin i lies at i * binHz. A 1024-sample frame at 96000 Hz has bins 93.75 Hz apart, and bin
    // 512 falls exactly on the 48000 Hz axis end, where the tolerance below keeps it.
    const double binHz = double(info.sampleRate) / double(info.frameLength);
    out.reserve(input.spectrum.size());
    for (qsizetype i = 0; i < input.spectrum.size(); ++i) {
        const double hz = double(i) * binHz;
        if (hz > axis.axisMax + 1e-9)
            break;
        const double db = QALDataImageV1::peakLevel(input.spectrum[i]);
        // A bin without a finite level is left out, so the curve joins its neighbours directly and
        // the axis range stays finite.
        if (std::isfinite(db))
            out.append(QPointF(hz, db));
    }
    return out;
}

QALFFTLevelAxis QALFFTChart::levelAxis(const QVector<QPointF>& points)
{
    if (points.isEmpty())
        return {0.0, 120.0, 20.0};
    double lo = points.first().y(), hi = lo;
    for (const QPointF& p : points) {
        lo = std::min(lo, p.y());
        hi = std::max(hi, p.y());
    }
    // A flat spectrum would make raw zero, or nearly so, and its logarithm useless; it is given 10
    // dB on both sides.
    if (hi - lo < 1e-6) {
        lo -= 10.0;
        hi += 10.0;
    }
    // About five intervals of 1, 2 or 5 times a power of ten.
    const double raw = (hi - lo) / 5.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    // Used when raw exceeds 5 * magnitude, for example a raw step of 6 becomes 10.
    double step = 10.0 * magnitude;
    for (double m : {1.0, 2.0, 5.0}) {
        if (raw <= m * magnitude) {
            step = m * magnitude;
            break;
        }
    }
    // Rounding outwards keeps the points inside the axis. Levels from 12 to 87 give raw 15, step
    // 20 and an axis from 0 to 100.
    return {std::floor(lo / step) * step, std::ceil(hi / step) * step, step};
}

QALChartPicture QALFFTChart::picture(const QALFFTInput& input, const QALFFTParams& params)
{
    QALChartPicture pic;
    pic.size = params.size;
    const double W = params.size.width(), H = params.size.height();
    const QALFFTAxis axis = axisFor(qalAcquisitionCardSamplesInfo(input.card).sampleRate);
    const QVector<QPointF> pts = points(input);
    const QALFFTLevelAxis level = levelAxis(pts);
    const QALChartTextStyle style; // 14 px, #333333

    QStringList levelTexts;
    double labelWidth = 0.0;
    // Rounded, because a quotient just below a whole number would lose the top tick if truncated.
    const int levelSteps = int(std::lround((level.max - level.min) / level.step));
    for (int k = 0; k <= levelSteps; ++k) {
        levelTexts << levelLabel(level.min + k * level.step, level.step);
        // The widest level label fixes the plot's left edge, so the labels are measured before the
        // plot is placed.
        labelWidth = std::max(labelWidth, qalChartTextWidth(levelTexts.back(), style));
    }
    const double lineBox = style.pixelSize * style.lineHeight;
    const double lastTickHalf = qalChartTextWidth(tickLabel(axis.axisMax), style) / 2.0;
    // Half a line box at the top and half the last tick's width at the right leave room for labels
    // centred on the plot's edges.
    const QRectF plot(QPointF(kMarginLeft + labelWidth + 6.0, kMarginTop + lineBox / 2.0),
                      QPointF(W - kMarginRight - lastTickHalf, H - kMarginBottom - lineBox - 2.0));
    // Too small to draw in: the picture keeps its size but has no content.
    if (plot.width() <= 1.0 || plot.height() <= 1.0)
        return pic;

    auto xOf = [&](double hz) { return plot.left() + hz / axis.axisMax * plot.width(); };
    // Pixel y grows downwards, so the level is subtracted from the bottom; level.min lands on it
    // and level.max on the top.
    auto yOf = [&](double db) { return plot.bottom() - (db - level.min) / (level.max - level.min) * plot.height(); };

    // Frequency ticks with their grid lines.
    for (int hz = 0; hz <= axis.axisMax; hz += axis.interval) {
        const double x = xOf(hz);
        // No grid line at 0 Hz, where the axis line goes.
        if (hz > 0)
            pic.lines.append({QLineF(x, plot.top(), x, plot.bottom()), kGridColor, 1.0});
        QALChartText t;
        t.text = tickLabel(hz);
        t.style = style;
        t.box = QRectF(x - 40.0, plot.bottom() + 2.0, 80.0, lineBox);
        t.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
        pic.texts.append(t);
    }
    // Level ticks with their grid lines.
    for (int k = 0; k <= levelSteps; ++k) {
        const double y = yOf(level.min + k * level.step);
        if (k > 0)
            pic.lines.append({QLineF(plot.left(), y, plot.right(), y), kGridColor, 1.0});
        QALChartText t;
        t.text = levelTexts[k];
        t.style = style;
        t.box = QRectF(kMarginLeft, y - lineBox / 2.0, labelWidth, lineBox);
        t.alignment = Qt::AlignRight | Qt::AlignVCenter;
        pic.texts.append(t);
    }
    // Appended after the grid so that the axes are painted over the ends of the grid lines.
    pic.lines.append({QLineF(plot.bottomLeft(), plot.bottomRight()), kQALChartAxisColor, 1.0});
    pic.lines.append({QLineF(plot.bottomLeft(), plot.topLeft()), kQALChartAxisColor, 1.0});

    // No spectrum yet: the axes stay with a "no data" line rather than an
    // empty tile, so the card and the report's picture of it keep their place
    // and do not read as a drawing fault.
    if (pts.isEmpty()) {
        pic.texts.append(qalChartNoDataText(plot));
        return pic;
    }
    QALChartPolyline line;
    line.color = kQALChartBlue;
    line.width = 2.0;
    line.points.reserve(pts.size());
    for (const QPointF& p : pts)
        line.points.append(QPointF(xOf(p.x()), yOf(p.y())));
    pic.polylines.append(std::move(line));
    return pic;
}

namespace {

template <class Record>
QALFFTInput inputOf(const Record& record)
{
    QALFFTInput in;
    in.card = record.cardMode();
    // Only the first spectrum is charted. An empty list leaves the input's spectrum empty, which
    // leads to the "no data" text.
    if (!record.fftDataList().isEmpty())
        in.spectrum = record.fftDataList().first();
    return in;
}

} // namespace

QALFFTInput QALFFTChart::input(const QALDataImageV1& record) { return inputOf(record); }

QALFFTInput QALFFTChart::input(const QALDataImageV0& record) { return inputOf(record); }
