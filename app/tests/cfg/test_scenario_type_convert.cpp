/*
 * Checks the conversions between a stored base unit and the unit shown to the user: pressure,
 * distance, time, speed, currency, leak rate, temperature and sound level. Most kinds are tested
 * in both directions, with hand-computed values and by converting there and back. Results that
 * pass through floating-point factors are compared with a tolerance, and exact comparison is kept
 * for unchanged values, fixed limits and texts. Currency rates are passed in, so these tests do
 * not depend on the saved settings.
 */
#include "cfg/qal_scenario_type_convert.h"

#include "qt_print.h"

#include <gtest/gtest.h>

#include <cmath>

using C = QALScenarioTypeConvert;

namespace {

// Converts x from each unit to each other one and back, which catches a factor applied in the
// wrong direction. The tolerance is relative, one part in 10^9, so x should not be 0: the
// allowance would then be 0 too.
template <QALMultipleEnum E>
void expectRoundTrips(double x)
{
    for (E from : qalEnumValues<E>())
        for (E to : qalEnumValues<E>())
            EXPECT_NEAR(C::multipleConvert(to, from, C::multipleConvert(from, to, x)), x, 1e-9 * std::abs(x))
                << qalEnumText(from) << " -> " << qalEnumText(to);
}

} // namespace

TEST(ScenarioTypeConvert, MultipleConvertBothWays)
{
    struct Case {
        double got, want;
    };
    // The arguments are source unit, target unit and value: 1 mpa is 1000 kpa and 1 bar is 100
    // kpa, so mpa to bar gives 10. The factors do not all run the same way, as day to hour
    // multiplies by 24 and mouth to year by 12.
    const Case cases[] = {
        {C::multipleConvert(QALLeakQPressureUnitType::kpa, QALLeakQPressureUnitType::psi, 6.894757294604437), 1.0},
        {C::multipleConvert(QALLeakQPressureUnitType::psi, QALLeakQPressureUnitType::kpa, 1.0), 6.894757294604437},
        {C::multipleConvert(QALLeakQPressureUnitType::kpa, QALLeakQPressureUnitType::bar, 100.0), 1.0},
        {C::multipleConvert(QALLeakQPressureUnitType::mpa, QALLeakQPressureUnitType::bar, 1.0), 10.0},
        {C::multipleConvert(QALDistanceUnitType::ft, QALDistanceUnitType::m, 1.0), 0.30480000000029017},
        {C::multipleConvert(QALScenarioSceneGasSpecificPowerUnitType::day,
                            QALScenarioSceneGasSpecificPowerUnitType::hour, 1.0),
         24.0},
        {C::multipleConvert(QALScenarioSceneGasWorkingHoursUnitType::mouth,
                            QALScenarioSceneGasWorkingHoursUnitType::year, 1.0),
         12.0},
        {C::multipleConvert(QALVoltageUnitType::kV, QALVoltageUnitType::V, 1.5), 1500.0},
        // 60 revolutions per minute are one per second.
        {C::multipleConvert(QALSpeedUnitType::rpm, QALSpeedUnitType::rps, 60.0), 1.0},
        {C::multipleConvert(QALSpeedUnitType::rps, QALSpeedUnitType::rpm, 1.0), 60.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.got, c.want);

    const double x = 0.1 + 0.2; // not exactly representable: must come back untouched
    // Exact comparison on purpose: multiplying and dividing by a factor could alter the last bit,
    // so equal units must return the input.
    EXPECT_EQ(C::multipleConvert(QALDistanceUnitType::m, QALDistanceUnitType::m, x), x);

    expectRoundTrips<QALLeakQPressureUnitType>(123.456);
    expectRoundTrips<QALDistanceUnitType>(7.5);
    expectRoundTrips<QALScenarioSceneGasSpecificPowerUnitType>(3.3);
    expectRoundTrips<QALScenarioSceneGasWorkingHoursUnitType>(8760.0);
    expectRoundTrips<QALVoltageUnitType>(11.0);
    expectRoundTrips<QALSpeedUnitType>(1450.0);
}

TEST(ScenarioTypeConvert, CurrencyFromAndToUsd)
{
    const QList<double> rates = qalDefaultCurrencyRates();
    EXPECT_DOUBLE_EQ(C::display(10, QALScenarioSceneGasCurrencyType::rmb, rates), 72.5);
    EXPECT_EQ(C::display(10, QALScenarioSceneGasCurrencyType::usd, rates), 10);
    // displaySet takes a position in the rate list and a dollar amount, and tranSet goes the other
    // way: 72.5 / 7.25 = 10.
    EXPECT_DOUBLE_EQ(C::displaySet(2, 1, rates), 157.08);
    EXPECT_DOUBLE_EQ(C::tranSet(1, 72.5, rates), 10);
    for (int i = 0; i < rates.size(); ++i)
        EXPECT_NEAR(C::tranSet(i, C::displaySet(i, 3.5, rates), rates), 3.5, 1e-12) << i;

    // A list whose USD rate is not 1 still converts relative to it.
    QList<double> scaled = rates;
    for (double& r : scaled)
        r *= 2;
    // Doubling turns the rates into 2 for usd and 14.5 for rmb; 10 x 14.5 / 2 is 72.5 again, while
    // leaving out the division would give 145.
    EXPECT_DOUBLE_EQ(C::displaySet(1, 10, scaled), 72.5);
}

TEST(ScenarioTypeConvert, LeakRateUnits)
{
    using G = QALScenarioSceneGasType;
    using U = QALLeakQLeakRateUnitType;
    // Millilitres per second is the base unit, so the value passes through unchanged.
    EXPECT_EQ(C::tran(G::air, U::milliliterPerSeconds, 2.5), 2.5);
    // One litre per minute is 1000 / 60 mL/s and one litre per hour 1000 / 3600 mL/s. The result
    // is optional and has to be unwrapped, because a mass rate may not exist.
    EXPECT_DOUBLE_EQ(*C::tran(G::air, U::literPerMinute, 16.666666666666668), 1.0);
    EXPECT_DOUBLE_EQ(*C::tran(G::air, U::literPerHour, 0.2777777777777778), 1.0);
    EXPECT_DOUBLE_EQ(*C::tran(G::air, U::cfm, 471.9475), 1.0);
    EXPECT_DOUBLE_EQ(*C::tran(G::air, U::ccm, 1.0), 60.0);

    // Mass rate: mL/s x g/mL x 3600 s/h.
    EXPECT_DOUBLE_EQ(*C::tran(G::air, U::grh, 1.0), 0.0012929 * 3600);
    EXPECT_DOUBLE_EQ(*C::tran(G::co2, U::grh, 10.0), 0.001977 * 36000);
    // Vacuum has no density, so no mass figure (and no division by zero).
    EXPECT_FALSE(C::tran(G::vacuum, U::grh, 1.0));
    EXPECT_EQ(C::display(G::vacuum, U::grh, 1.0), C::noValueText());
    // A volume rate needs no density, so it works for vacuum as well; 1000 litres per minute is
    // then shortened to thousands.
    EXPECT_EQ(C::display(G::vacuum, U::literPerMinute, 1000.0 * 16.666666666666668), "1.00K");
}

TEST(ScenarioTypeConvert, LeakRateTextAndLevel)
{
    // The value is divided first and then rounded to two decimals: 12345.678 becomes 12.345678 and
    // so 12.35K. The K form starts at 1000 itself, and 999.994 still rounds to a plain number.
    const std::pair<double, const char*> res[] = {
        {0, "0.00"}, {999.994, "999.99"}, {1000, "1.00K"}, {12345.678, "12.35K"}, {2500000, "2.50M"}};
    for (const auto& [x, text] : res)
        EXPECT_EQ(C::displayRes(x), text) << x;

    // Both levels agree with log10(x) - 1 to one decimal: log10(50) is about 1.699, which gives
    // 0.7. Zero and negative rates have no logarithm and must give 0.
    EXPECT_EQ(C::calculateLeakageLevel(1000), 2.0);
    EXPECT_EQ(C::calculateLeakageLevel(50), 0.7);
    EXPECT_EQ(C::calculateLeakageLevel(0), 0.0);
    EXPECT_EQ(C::calculateLeakageLevel(-3), 0.0);
}

TEST(ScenarioTypeConvert, PressureAndTemperatureText)
{
    // The input is in kpa, so 100 is 1 bar, and the text has one decimal without a unit.
    EXPECT_EQ(C::displayValue(QALLeakQPressureUnitType::bar, 100), "1.0");
    EXPECT_EQ(C::displayValue(QALLeakQPressureUnitType::psi, 68.94757294604437), "10.0");
    EXPECT_EQ(C::displayValue(QALLeakQPressureUnitType::kpa, 101.325), "101.3");

    using T = QALScenarioIRTempUnitType;
    // 100 x 1.8 + 32 = 212; unlike pressure, the temperature text carries its unit.
    EXPECT_EQ(C::displayTemper(T::f, 100), "212.0°F");
    EXPECT_EQ(C::displayTemper(T::k, 0), "273.1K"); // 0 + 273.15 lies just below 273.15
    // 21.25 is exact in binary and so a true tie; it rounds away from zero, on the negative side
    // too.
    EXPECT_EQ(C::displayTemper(T::c, 21.25), "21.3°C");
    EXPECT_EQ(C::displayTemper(T::c, -21.25), "-21.3°C");
    for (T unit : qalEnumValues<T>()) {
        for (double x : {-40.0, 0.0, 36.6, 400.0})
            EXPECT_NEAR(C::temp2c(unit, C::tempTran(unit, x)), x, 1e-9) << qalEnumText(unit);
    }
    // At -40 the two scales meet, which checks factor and offset together.
    EXPECT_DOUBLE_EQ(C::tempTran(T::f, -40), -40);
    EXPECT_DOUBLE_EQ(C::temp2c(T::k, 273.15), 0);
}

TEST(ScenarioTypeConvert, SoundLevelBothWays)
{
    using V = QALVoiceUnitType;
    // Amplitudes below 1e-8 are raised to that limit, so the logarithm stays finite: 20 x
    // log10(1e-8) = -160 dB, and adding 131.5 gives -28.5 dBSpl. Zero ends at the same limit.
    EXPECT_EQ(C::convert(V::none, V::dBSpl, 1e-9), -28.5);
    EXPECT_EQ(C::convert(V::none, V::dBSpl, 1e-8), -28.5);
    EXPECT_EQ(C::convert(V::none, V::dB, 0.0), -160.0);
    EXPECT_DOUBLE_EQ(C::convert(V::dBSpl, V::none, 131.5), 1.0);
    EXPECT_DOUBLE_EQ(C::convert(V::none, V::dBSpl, 1.0), 131.5);
    // 20 x log10(0.1) = -20, and -20 + 131.5 = 111.5.
    EXPECT_DOUBLE_EQ(C::convert(V::none, V::dBSpl, 0.1), 111.5);
    EXPECT_NEAR(C::convert(V::dBSpl, V::dB, 131.5), 0.0, 1e-12);
    EXPECT_NEAR(C::convert(V::dB, V::dBSpl, -20.0), 111.5, 1e-12);
    EXPECT_EQ(C::convert(V::dBSpl, V::dBSpl, 3.25), 3.25);
    // These amplitudes all lie above the lower limit; a smaller one would come back as 1e-8 and
    // not as itself.
    for (double v : {1e-6, 0.02, 1.0, 250.0})
        EXPECT_NEAR(C::convert(V::dBSpl, V::none, C::convert(V::none, V::dBSpl, v)), v, 1e-9 * v);
}
