/*
 * Reduces the three percentage shares of a PRPD result to one type and one percentage, which a
 * chosen pair can replace for display. A type is named only when some share beats the remainder to
 * 100. Picking a type starts from the pair shown.
 */
#include "devices/imager/data/qal_prpd_data_type.h"

#include <algorithm>
#include <cmath>
#include <limits>

QALPRPDDataType::QALPRPDDataType(QVector<double> data, double f1, double f2, double rms, double peak,
                                 double percentCorona, double percentAlongSurface, double percentSuspension)
    : data(std::move(data)), f1(f1), f2(f2), rms(rms), peak(peak), percentCorona(percentCorona),
      percentAlongSurface(percentAlongSurface), percentSuspension(percentSuspension)
{
}

namespace {
// NaN-propagating maximum: a share that is not a number makes the largest one
// not a number.
double largest(double a, double b, double c)
{
    if (std::isnan(a) || std::isnan(b) || std::isnan(c))
        return std::numeric_limits<double>::quiet_NaN();
    return std::max({a, b, c});
}
} // namespace

QALScenarioScenePowerPRPDType QALPRPDDataType::type() const
{
    // Shares of 50, 20 and 10 leave 20, so the 50 wins; 10, 20 and 15 leave 55, which gives none.
    const double rest = 100.0 - percentAlongSurface - percentCorona - percentSuspension;
    // Keep the negated form: a NaN share makes the remainder NaN and each comparison false, which
    // must end in none.
    if (!(percentAlongSurface > rest || percentCorona > rest || percentSuspension > rest))
        return QALScenarioScenePowerPRPDType::none;
    const double m = largest(percentAlongSurface, percentCorona, percentSuspension);
    if (m == 0.0)
        return QALScenarioScenePowerPRPDType::none;
    // On a tie the order of these tests decides: 40, 40 and 10 with corona second gives
    // alongSurface.
    if (percentAlongSurface == m)
        return QALScenarioScenePowerPRPDType::alongSurface;
    if (percentCorona == m)
        return QALScenarioScenePowerPRPDType::corona;
    if (percentSuspension == m)
        return QALScenarioScenePowerPRPDType::suspension;
    return QALScenarioScenePowerPRPDType::none;
}

double QALPRPDDataType::maxPercent() const
{
    const double rest = 100.0 - percentAlongSurface - percentCorona - percentSuspension;
    // Same test as in type(), so a none type goes with 0 percent; change both together.
    if (!(percentAlongSurface > rest || percentCorona > rest || percentSuspension > rest))
        return 0.0;
    return largest(percentAlongSurface, percentCorona, percentSuspension);
}

void QALPRPDDataType::updateType(QALScenarioScenePowerPRPDType type, double percent)
{
    // The other shares are cleared, and none clears all three.
    percentCorona = type == QALScenarioScenePowerPRPDType::corona ? percent : 0.0;
    percentAlongSurface = type == QALScenarioScenePowerPRPDType::alongSurface ? percent : 0.0;
    percentSuspension = type == QALScenarioScenePowerPRPDType::suspension ? percent : 0.0;
}

QString QALPRPDDataType::toString() const
{
    return QStringLiteral("dataLen=%1  f1=%2  f2=%3  rms=%4  peak=%5  percentCorona=%6  percentAlongSurface=%7  "
                          "percentSuspension=%8")
        .arg(data.size())
        .arg(f1)
        .arg(f2)
        .arg(rms)
        .arg(peak)
        .arg(percentCorona)
        .arg(percentAlongSurface)
        .arg(percentSuspension);
}

QALPRPDChoice qalShownPRPD(const QALPRPDDataType& computed, const std::optional<QALPRPDChoice>& chosen)
{
    // A choice wins even when its type is none.
    if (chosen)
        return *chosen;
    return {computed.type(), computed.maxPercent()};
}

QALPRPDChoice qalPickPRPD(QALScenarioScenePowerPRPDType type, const QALPRPDChoice& shown)
{
    // Other types take over the percentage shown: picking suspension over corona at 70 gives
    // suspension at 70.
    if (type == QALScenarioScenePowerPRPDType::none)
        return {};
    // A share that is not a number could not be saved: JSON has no NaN.
    return {type, std::isfinite(shown.percent) ? shown.percent : 0.0};
}
