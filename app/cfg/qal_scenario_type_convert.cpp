/*
 * Converts amounts between the units used for calculation and those chosen for display:
 * currencies, leak rates, pressures, temperatures and sound levels. The functions keep no state
 * and work from their arguments, with the default currency rates filling gaps in a given list.
 * Some return numbers, others finished text.
 */
#include "cfg/qal_scenario_type_convert.h"

#include <cmath>

namespace {

constexpr double kSplOffset = 131.5;
constexpr double kAmplitudeFloor = 1e-8;

// A list that is too short falls back to the default rate for that index, and to 1.0 if there is
// none.
double rateAt(const QList<double>& rates, int index)
{
    return index >= 0 && index < rates.size() ? rates.at(index) : qalDefaultCurrencyRates().value(index, 1.0);
}

} // namespace

double QALScenarioTypeConvert::display(double usd, QALScenarioSceneGasCurrencyType currency, const QList<double>& rates)
{
    if (currency == QALScenarioSceneGasCurrencyType::usd)
        return usd;
    return displaySet(qalIndex(currency), usd, rates);
}

double QALScenarioTypeConvert::displaySet(int index, double usd, const QList<double>& rates)
{
    if (index == 0)
        return usd;
    // Dividing by the rate at index 0 makes only the ratio count. With rates 1.0 and 7.25, 10 USD
    // become 72.5 at index 1, and tranSet turns 72.5 back into 10.
    return usd * rateAt(rates, index) / rateAt(rates, 0);
}

double QALScenarioTypeConvert::tranSet(int index, double amount, const QList<double>& rates)
{
    if (index == 0)
        return amount;
    return amount * rateAt(rates, 0) / rateAt(rates, index);
}

std::optional<double> QALScenarioTypeConvert::tran(QALScenarioSceneGasType gas, QALLeakQLeakRateUnitType unit, double x)
{
    switch (unit) {
    case QALLeakQLeakRateUnitType::milliliterPerSeconds: return x;
    case QALLeakQLeakRateUnitType::grh: {
        // mL/s x g/mL = g/s, times 3600 s/h.
        const double density = qalGasTypeInfo(gas).density;
        // Written as a negation so that a nan density is refused as well; display() then shows
        // "--".
        if (!(density > 0.0))
            return std::nullopt;
        return x * density * 3600.0;
    }
    default: return x / qalLeakRateFactor(unit);
    }
}

QString QALScenarioTypeConvert::displayRes(double x)
{
    // 1500 gives "1.50K". Negative amounts reach neither limit and are printed without a suffix.
    if (x >= 1000000.0)
        return QString::number(x / 1000000.0, 'f', 2) + QLatin1Char('M');
    if (x >= 1000.0)
        return QString::number(x / 1000.0, 'f', 2) + QLatin1Char('K');
    return QString::number(x, 'f', 2);
}

QString QALScenarioTypeConvert::display(QALScenarioSceneGasType gas, QALLeakQLeakRateUnitType unit, double x)
{
    const auto v = tran(gas, unit, x);
    return v ? displayRes(*v) : noValueText();
}

double QALScenarioTypeConvert::calculateLeakageLevel(double x)
{
    if (!(x > 0.0))
        return 0.0;
    // Rounds to one decimal by way of text: 500 gives 2.699 - 1, so 1.7. Inputs below 10 can give
    // a negative level.
    return QString::number(std::log10(x) - 1.0, 'f', 1).toDouble();
}

QString QALScenarioTypeConvert::displayValue(QALLeakQPressureUnitType unit, double kpa)
{
    return QString::number(multipleConvert(QALLeakQPressureUnitType::kpa, unit, kpa), 'f', 1);
}

double QALScenarioTypeConvert::tempTran(QALScenarioIRTempUnitType unit, double celsius)
{
    switch (unit) {
    case QALScenarioIRTempUnitType::f: return celsius * 1.8 + 32.0;
    case QALScenarioIRTempUnitType::k: return celsius + 273.15;
    default: return celsius;
    }
}

// The inverse of tempTran: 77 in f gives 25, and 25 gives 77 there.
double QALScenarioTypeConvert::temp2c(QALScenarioIRTempUnitType unit, double x)
{
    switch (unit) {
    case QALScenarioIRTempUnitType::f: return (x - 32.0) / 1.8;
    case QALScenarioIRTempUnitType::k: return x - 273.15;
    default: return x;
    }
}

QString QALScenarioTypeConvert::displayTemper(QALScenarioIRTempUnitType unit, double celsius)
{
    return QString::number(tempTran(unit, celsius), 'f', 1) + qalTempUnitSymbol(unit);
}

double QALScenarioTypeConvert::convert(QALVoiceUnitType from, QALVoiceUnitType to, double x)
{
    if (from == to)
        return x;
    // Every conversion passes through a linear amplitude: 131.5 dBSpl becomes 1.0, which is 0 dB.
    double v = x;
    if (from == QALVoiceUnitType::dBSpl)
        v = std::pow(10.0, (x - kSplOffset) / 20.0);
    else if (from == QALVoiceUnitType::dB)
        v = std::pow(10.0, x / 20.0);

    switch (to) {
    // The logarithm has no finite value at 0, so small amplitudes get a fixed bottom. It matches
    // the floor: 20 * log10(1e-8) is -160, and adding 131.5 gives -28.5.
    case QALVoiceUnitType::dBSpl: return v > kAmplitudeFloor ? 20.0 * std::log10(v) + kSplOffset : -28.5;
    case QALVoiceUnitType::dB: return v > kAmplitudeFloor ? 20.0 * std::log10(v) : -160.0;
    default: return v;
    }
}

QString QALScenarioTypeConvert::noValueText() { return QStringLiteral("--"); }
