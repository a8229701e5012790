/*
 * Turns one block of discharge values into a list of dots, labels and axis lines, which paint()
 * hands to the shared picture painter. picture() derives everything from the stored input and the
 * size: the peak sets the top of the level axis through axisTop(), the largest value sets the dot
 * scale through adjustPddMax(), and the mains frequency sets how many points make a cycle. The
 * input() overloads fill the same structure from either record type, so the drawing code does not
 * depend on the record.
 */
#include "charts/qal_prpd_chart.h"

#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kCycles = 10;

} // namespace

// 240 points at 50 Hz are 12000 a second, and 200 points give the same at 60 Hz. picture()
// therefore needs 2400 or 2000 values for its ten cycles.
int QALPRPDPainter::pointsPerCycle(QALScenarioScenePowerFrequencyType frequency)
{
    return frequency == QALScenarioScenePowerFrequencyType::f50 ? 240 : 200;
}

double QALPRPDPainter::adjustPddMax(const QVector<double>& values)
{
    // On an empty list max_element returns end(), which must not be dereferenced.
    if (values.isEmpty())
        return 0.0;
    return *std::max_element(values.begin(), values.end()) * 32767.0;
}

double QALPRPDPainter::axisTop(double levelDb)
{
    // fmod keeps the sign of the level, so a negative remainder is moved up by 10. A level of 57
    // gives 70 and one of -28.5 gives -10.
    double rem = std::fmod(levelDb, 10.0);
    if (rem < 0.0)
        rem += 10.0;
    return levelDb - rem + 20.0;
}

bool QALPRPDPainter::keepSmallDot(int index)
{
    // splitmix64 finaliser: well spread for neighbouring indexes.
    quint64 z = quint64(index) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    const int r = int(z % 32767u);
    return r % 100 < 10;
}

QALChartPicture QALPRPDPainter::picture(QSize size) const
{
    QALChartPicture pic;
    pic.size = size;
    pic.dotColor = kQALChartBlue;
    pic.dotRadius = 2.5;
    const double W = size.width(), H = size.height();
    const int P = pointsPerCycle(m_input.frequency);

    const double a = QALDataImageV1::peakLevel(m_input.peak);
    const double level = std::isfinite(a) ? a : -28.5;
    const double T = axisTop(level);
    const double M = adjustPddMax(m_input.values);
    const bool complete = m_input.values.size() >= qsizetype(kCycles) * P;

    bool anyDot = false;
    // Levels from -20 up to just below -10 put the axis top at 0, and the dot height divides by
    // it. The completeness test keeps every index inside the list.
    if (complete && M > 0.0 && std::isfinite(M) && T != 0.0) {
        // The 32767 cancels the factor in adjustPddMax(), so d is the value's share of the maximum
        // times H.
        const double s = 32767.0 * H / M;
        for (int i = 0; i < kCycles; ++i) {
            for (int j = 0; j < P; ++j) {
                const int index = i * P + j;
                const double d = m_input.values[index] * s;
                // The frame maximum is at d = H: it is the strongest
                // discharge and is drawn.
                if (!(d <= H + 1e-9))
                    continue;
                if (d <= 3.0 && !keepSmallDot(index))
                    continue;
                // With a level of 57 and a top of 70, the strongest value stands 57/70 of H above
                // the base line.
                pic.dots.append(QPointF(40.0 + j * (W - 56.0) / P, H - 30.0 - d * level / T));
                anyDot = true;
            }
        }
    }

    const QALChartTextStyle style; // 14 px, #333333, line height 1.5
    for (int k = 0; k <= 12; ++k) {
        QALChartText t;
        t.text = QString::number(30 * k) + QStringLiteral("°");
        t.style = style;
        // The last label would stand a few pixels past the right edge.
        const double x = std::min(30.0 + k * (W - 56.0) / 12.0, W - qalChartTextWidth(t.text, style) - 1.0);
        t.topLeft = QPointF(x, H - 28.0);
        pic.texts.append(t);
    }
    pic.lines.append({QLineF(40.0, H - 29.0, W - 16.0, H - 29.0), kQALChartAxisColor, 1.0});
    // For a top of 70 the step is 14, giving labels from 0 to 70.
    const int c = int(T / 5.0);
    for (int k = 0; k <= 5; ++k) {
        QALChartText t;
        t.text = QString::number(c * k);
        t.topLeft = QPointF(16.0, (6 - k) * H / 6.0 - 40.0);
        t.style = style;
        pic.texts.append(t);
    }
    pic.lines.append({QLineF(38.0, H - 29.0, 38.0, 5.0), kQALChartAxisColor, 1.0});
    if (!anyDot && (!complete || !(M > 0.0)))
        pic.texts.append(qalChartNoDataText(QRectF(QPointF(40.0, 5.0), QPointF(W - 16.0, H - 30.0))));
    return pic;
}

void QALPRPDPainter::paint(QPainter& painter, QSize size) const
{
    paintChartPicture(painter, picture(size));
}

QALPRPDInput QALPRPDPainter::input(const QALDataImageV1& record)
{
    return {record.prpdData().data, record.prpdData().peak, record.powerACFrequency()};
}

QALPRPDInput QALPRPDPainter::input(const QALDataImageV0& record)
{
    return {record.prpdData().data, record.prpdData().peak, record.powerACFrequency()};
}
