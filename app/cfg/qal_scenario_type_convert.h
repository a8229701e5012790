#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"

#include <QList>
#include <QString>

#include <optional>

// Unit conversion and display formatting of measured values. Internal units:
// money USD, leak rate mL/s, pressure kPa, temperature °C. Displayed numbers
// are formatted through Qt (half-way values go away from zero).
class APP_EXPORT QALScenarioTypeConvert {
public:
    // `x` in unit `from` expressed in unit `to`, for every unit enumeration with
    // a multiple (pressure, distance, specific power, working hours, voltage,
    // speed).
    template <QALMultipleEnum E>
    static double multipleConvert(E from, E to, double x)
    {
        if (from == to)
            return x;
        return x * qalMultiple(from) / qalMultiple(to);
    }

    // ---- Money (rates: units of the currency per 1 USD, element i for the
    // currency of index i, element 0 the USD rate) ----
    // An amount in USD shown in the user's currency (QALConfig::currency and
    // QALConfig::currencyList).
    static double display(double usd);
    // An amount in USD shown in `currency`.
    static double display(double usd, QALScenarioSceneGasCurrencyType currency, const QList<double>& rates);
    // From USD into the currency of index `index`, and back.
    static double displaySet(int index, double usd, const QList<double>& rates);
    static double tranSet(int index, double amount, const QList<double>& rates);

    // ---- Leak rate ----
    // A rate in mL/s in `unit`. For the mass unit gr/h the volume is multiplied
    // by the gas density; a gas without density (vacuum) has no mass figure.
    static std::optional<double> tran(QALScenarioSceneGasType gas, QALLeakQLeakRateUnitType unit, double x);
    // Two decimals, with "K" from a thousand and "M" from a million.
    static QString displayRes(double x);
    // displayRes of tran; noValueText when there is no figure.
    static QString display(QALScenarioSceneGasType gas, QALLeakQLeakRateUnitType unit, double x);
    // log10(x) - 1 to one decimal, 0 for x <= 0.
    static double calculateLeakageLevel(double x);

    // ---- Pressure: a value in kPa shown in `unit` with one decimal ----
    static QString displayValue(QALLeakQPressureUnitType unit, double kpa);

    // ---- Infrared temperature ----
    static double tempTran(QALScenarioIRTempUnitType unit, double celsius);
    static double temp2c(QALScenarioIRTempUnitType unit, double x);
    // One decimal followed by the unit's symbol ("212.0°F").
    static QString displayTemper(QALScenarioIRTempUnitType unit, double celsius);

    // ---- Sound level: linear amplitude, dB SPL (offset 131.5) and plain dB ----
    static double convert(QALVoiceUnitType from, QALVoiceUnitType to, double x);

    // Shown where a value has no figure.
    static QString noValueText();
};
