/*
 * Builds the waveform's grid as lines and texts appended to a picture model; nothing is painted
 * here. The level labels come from the peak alone and mirror around the middle line, while the
 * time marks come from the slice length and the generation. addTo combines both inside the plot
 * rectangle and finishes with the unit, which has to come last because its placement adjusts the
 * time label before it.
 */
#include "charts/qal_coordinate_painter.h"

#include "cfg/qal_config.h"

#include <cmath>

namespace {

const QColor kScaleLineColor(0xCC, 0xCC, 0xCC);
const QString kMinusInfinity = QStringLiteral("-∞");

QString levelText(double db)
{
    // Minus infinity passes through the addition unchanged and is caught below; -31.5 dB reads as
    // 100.
    const double v = db + 131.5;
    if (!std::isfinite(v))
        return kMinusInfinity;
    // Halves away from zero, as the labels are read.
    return QString::number(qint64(std::round(v)));
}

} // namespace

CoordinatePainter::CoordinatePainter(double seconds, double peakDb, const QRectF& rect, bool firstGeneration,
                                     bool showLevels)
    : m_seconds(seconds), m_peakDb(peakDb), m_rect(rect), m_firstGeneration(firstGeneration), m_showLevels(showLevels)
{
}

QStringList CoordinatePainter::levelLabels(double peakDb)
{
    if (!std::isfinite(peakDb)) {
        // Silence: every level is minus infinity; nothing to round.
        QStringList all;
        for (int i = 0; i < 7; ++i)
            all << kMinusInfinity;
        return all;
    }
    // The inner lines stand for one seventh and the outer ones for two sevenths of the peak
    // amplitude, about 16.9 and 10.9 dB lower. A peak of -31.5 dB is labelled 100, 89, 83, then
    // minus infinity at the middle line, where the amplitude is zero.
    const double q = std::pow(10.0, peakDb / 20.0) / 7.0;
    const double d = q > 0.0 ? 20.0 * std::log10(q) : 0.0;
    const double e = 2.0 * q > 0.0 ? 20.0 * std::log10(2.0 * q) : 0.0;
    const QString top = levelText(peakDb), outer = levelText(e), inner = levelText(d);
    return {top, outer, inner, kMinusInfinity, inner, outer, top};
}

QVector<QALChartLabel> CoordinatePainter::timeMarks(double seconds, bool firstGeneration)
{
    const double t = seconds;
    QVector<QALChartLabel> marks;
    // Written as a negation so that NaN also ends here, before anything is divided by t.
    if (!(t > 0.0)) {
        marks.append({0.0, firstGeneration ? QStringLiteral("0.0") : QStringLiteral("0.00")});
        return marks;
    }
    const double step = QALSpectrogramPainter::getTimeStep(t);
    if (firstGeneration) {
        // k x step rather than a running sum, which drifts past t.
        for (int k = 0;; ++k) {
            const double s = k * step;
            // The tolerance keeps the closing mark when k * step lands a rounding error above t.
            // The loop ends only if the step is positive.
            if (s > t + 1e-9)
                break;
            marks.append({s / t, qalChartNumber(s, 1)});
        }
        return marks;
    }
    return QALSpectrogramPainter::timeAxisLabels(t);
}

void CoordinatePainter::addTo(QALChartPicture& picture) const
{
    const double left = m_rect.left(), top = m_rect.top(), right = m_rect.right(), bottom = m_rect.bottom();
    const double u = m_rect.height() / 150.0;
    const QStringList labels = levelLabels(m_peakDb);
    QALChartTextStyle number;
    number.pixelSize = 16;
    number.color = QColor(0x66, 0x66, 0x66);
    number.lineHeight = 1.25;
    number.family = QALConfig::localeFontFamily();
    QALChartTextStyle infinity = number;
    infinity.lineHeight = 1.0;
    infinity.family.clear();
    for (int i = 0; i < 7; ++i) {
        // The last line takes the bottom edge itself, so no rounding separates it from the plot
        // border.
        const double y = i == 6 ? bottom : top + kLineUnits[i] * u;
        picture.lines.append({QLineF(left - 3.0, y, right, y), kScaleLineColor, 0.5});
        if (!m_showLevels)
            continue;
        QALChartText t;
        t.text = labels[i];
        // A number's line box is 16 * 1.25 = 20 px high, so starting 10 px up centres it on its
        // line.
        t.topLeft = QPointF(left - 30.0, y - 10.0);
        t.style = labels[i] == kMinusInfinity ? infinity : number;
        picture.texts.append(t);
    }

    QALChartTextStyle timeStyle; // 14 px, #333333, line height 1.5
    const double width = right - left;
    for (const QALChartLabel& m : timeMarks(m_seconds, m_firstGeneration)) {
        const double x = left + m.position * width;
        picture.lines.append({QLineF(x, top, x, bottom), kScaleLineColor, 0.5});
        QALChartText t;
        t.text = m.text;
        // Labels run over a width 8 px shorter than the plot: the first starts 8 px left of its
        // line, the last 16 px left of the right edge.
        t.topLeft = QPointF(left - 8.0 + m.position * (width - 8.0), bottom);
        t.style = timeStyle;
        picture.texts.append(t);
    }
    QALChartText unit;
    unit.text = QStringLiteral("s");
    unit.topLeft = QPointF(m_firstGeneration ? right + 4.0 : right + 10.0, bottom);
    unit.style = timeStyle;
    // texts.last() is the final time label, so at least one time mark is required and nothing may
    // be appended in between. Set the picture's size before calling addTo; otherwise the canvas is
    // taken to end 16 px right of the plot.
    qalChartFitRowEnd(picture.texts.last(), unit, picture.size.isValid() ? picture.size.width() : right + 16.0);
    picture.texts.append(unit);
}
