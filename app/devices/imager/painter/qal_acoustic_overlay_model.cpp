/*
 * Works out which peaks a record reports, where their labels go, how the image scale steps, and
 * how levels and leak rates read as text. The functions keep no state of their own. The chosen
 * peak number counts from 1, and both reading its level and clamping it in the record start from
 * reportedPeaks, so the two agree on the valid range.
 */
#include "devices/imager/painter/qal_acoustic_overlay_model.h"

#include "utils/qal_enum.h"
#include "cfg/qal_scenario_type_convert.h"
#include "devices/imager/data/qal_data_image_v1.h"

#include <algorithm>
#include <cmath>

namespace qal_overlay {

double displayScale(double z)
{
    const double k = std::floor(z);
    // At z = 2.5 this gives 1.25 and at z = 3 it gives 1.5; the next band starts again at 1 for z
    // = 4.
    if (k == 2 || k == 3)
        return 1 + (z - 2) * 0.5;
    if (k >= 4)
        return 1 + (z - 4) * 0.25;
    return z;
}

int pointLimit(QALScenarioMultiPointType multiPoints, bool focusMode, bool focusOutSideShowEnable)
{
    return QALDataImageV1::pointLimit(multiPoints, focusMode, focusOutSideShowEnable);
}

int pointLimit(const QALDataImageV1& r)
{
    return pointLimit(r.multiPoints(), r.focusMode(), r.focusOutSideShowEnable());
}

QList<fpoint2d> reportedPeaks(const QALDataImageV1& record)
{
    QList<fpoint2d> out;
    for (int i : record.reportedPeakIndices())
        out.append(record.doaPeaksList()[i]);
    return out;
}

QString selectedPointMaxdB(const QALDataImageV1& record)
{
    const QList<fpoint2d> peaks = reportedPeaks(record);
    if (peaks.isEmpty())
        return QStringLiteral("--");
    // Clamps a local copy and leaves the record untouched; the empty check above keeps the upper
    // bound at 1 or more, as std::clamp needs.
    const int i = std::clamp(record.selectedPointIndex(), 1, int(peaks.size()));
    return QString::number(QALDataImageV1::peakLevel(peaks[i - 1].value), 'f', 1);
}

void clampSelectedPointIndex(QALDataImageV1& record)
{
    const int k = int(reportedPeaks(record).size());
    record.selectedPointIndex.set(std::clamp(record.selectedPointIndex(), 1, std::max(1, k)));
}

QRectF labelRect(double W, double H, int row, int col, QSizeF size)
{
    double x = W / 64.0 * row - 36;
    // With H = 480, column 40 gives 420, below its point at 400, while column 41 gives 350, above
    // its point at 410.
    double y = col <= 40 ? H / 48.0 * col + 20 : H / 48.0 * col - 60;
    x = std::clamp(x, 0.0, std::max(0.0, W - size.width()));
    y = std::clamp(y, 0.0, std::max(0.0, H - size.height()));
    return QRectF(QPointF(x, y), size);
}

ZoomBand zoomBand(double z)
{
    if (z < 2)
        return {1, 1.9};
    if (z < 4)
        return {2, 3.9};
    return {4, 6};
}

double zoomStep(double z, bool zoomIn)
{
    const ZoomBand band = zoomBand(z);
    double next = std::clamp(z + (zoomIn ? 0.1 : -0.1), band.low, band.high);
    next = std::round(next * 1e6) / 1e6; // no drift from repeated tenths
    // At 1.95 a step up is clamped to 1.9, which would zoom out, so 1.95 is kept.
    if (zoomIn ? next < z : next > z)
        next = z;
    return next;
}

double focusRingRadius(double radius, double layerHeight) { return radius * layerHeight / 600.0; }

QString levelText(double level) { return QString::number(level, 'f', 1) + QStringLiteral(" dB"); }

QString leakLine(const QList<double>& leaks, int i, QALScenarioSceneGasType gas, QALLeakQLeakRateUnitType unit)
{
    const QString unitText = qalLabel(unit);
    if (i < 0 || i >= leaks.size())
        return QStringLiteral("-- ") + unitText;
    const std::optional<double> v = QALScenarioTypeConvert::tran(gas, unit, leaks[i]);
    if (!v)
        return QStringLiteral("-- ") + unitText;
    return QALScenarioTypeConvert::displayRes(*v) + QLatin1Char(' ') + unitText;
}

} // namespace qal_overlay
