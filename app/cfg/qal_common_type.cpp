/*
 * Keeps the fixed data behind the application's enumerations in constant tables and hands it out
 * by enum value. Single-value lookups go through row(), which takes the value's index as the
 * position in the table, so rows must stand in the order the header declares the values. The list
 * functions build a new list instead. The tables never change at run time, so lookups share no
 * mutable state and need no set-up call.
 */
#include "cfg/qal_common_type.h"

#include <array>
#include <cstddef>

namespace {

// Falls back to row 0 for an index outside the table, as a damaged stored value may give: index 7
// in the three temperature symbols yields "°C". The static_assert compares only the declared array
// size, so a forgotten initialiser still compiles and leaves a zeroed row.
template <typename E, typename Table>
const auto& row(const Table& table, E value)
{
    static_assert(std::tuple_size_v<Table> == QALEnumTraits<E>::count, "one row per value");
    // A negative index wraps to a huge unsigned number here, so the single upper-bound test
    // catches it too.
    const auto i = static_cast<std::size_t>(value);
    return table[i < table.size() ? i : 0];
}

constexpr std::array<const char*, 6> kOverviewHeadings{"基础概要", "电力概要", "气体概要", "机械概要", "声级计概要",
                                                       "阀门概要"};

constexpr std::array<int, 2> kPowerFrequencies{50, 60};

constexpr std::array<QALAcquisitionCardSamplesInfo, 3> kCardSamples{{{96000, 1024}, {192000, 2048}, {208000, 2080}}};

constexpr std::array<QALTempRange, 2> kTempRanges{{{-20, 120}, {-20, 400}}};

// Multiply by the factor to get mL/s: 1 L/min is 1000 / 60 = 16.67 and 1 L/h is 1000 / 3600 =
// 0.278. The last entry, 1 / 3600, only turns hours into seconds; the density has to do the rest.
constexpr std::array<double, 6> kLeakRateFactors{1.0,
                                                 16.666666666666668,
                                                 0.2777777777777778,
                                                 471.9475,
                                                 0.016666666666666666,
                                                 0.0002777777777777778};

constexpr std::array<const char*, 3> kTempSymbols{"°C", "°F", "K"};

// The parameter is a double, so whole figures such as cny(1) divide to 0.138 and not to 0.
constexpr double cny(double figure) { return figure / qalDefaultCnyRate; }

// The last row has density 0, so code that divides by the density must single it out.
constexpr std::array<QALGasTypeInfo, 14> kGases{{
    {cny(0), 0.0012929, 12.0, cny(1)},
    {cny(0.68), 0.001429, 12.0, cny(1)},
    {cny(0.69), 0.0012506, 12.0, cny(1)},
    {cny(0.79), 0.001977, 12.0, cny(1)},
    {cny(1.9), 0.000771, 12.0, cny(1)},
    {cny(3.07), 0.0000899, 12.0, cny(1)},
    {cny(0.07), 0.0001785, 12.0, cny(1)},
    {cny(243.44), 0.001539, 12.0, cny(1)},
    {cny(12.79), 0.003214, 12.0, cny(1)},
    {cny(1.34), 0.0017837, 12.0, cny(1)},
    {cny(0.23), 0.000598, 12.0, cny(1)},
    {cny(1.5), 0.0007168, 12.0, cny(1)},
    {cny(52800), 0.00266, 12.0, cny(1)},
    {cny(0), 0.0, 8.0, 1.0},
}};

// The CNY rate repeats qalDefaultCnyRate; change both together, or default prices no longer
// convert back to their CNY figures.
constexpr std::array<QALCurrencyInfo, 19> kCurrencies{{
    {"USD", "$", 1.0},
    {"CNY", "¥", 7.25},
    {"JPY", "¥", 157.08},
    {"CAD", "$", 1.37},
    {"TWD", "$", 32.26},
    {"INR", "₹", 83.27},
    {"RUB", "₽", 91.62},
    {"EUR", "€", 0.92},
    {"GBP", "￡", 0.79},
    {"THB", "฿", 7.82},
    {"SEK", "Kr", 10.62},
    {"CHF", "Fr", 0.91},
    {"TRY", "₺", 32.26},
    {"PLN", "Zł", 3.96},
    {"ZAR", "R", 18.56},
    {"AUD", "$", 1.51},
    {"IDR", "Rp", 16830.0},
    {"NPR", "रू", 133.23}, // pegged at 1.6 Indian rupees
    {"BRL", "R$", 5.44},
}};

// Opposite edges and corners share a cursor, hence the pairs between the first and last entries.
constexpr std::array<Qt::CursorShape, 10> kAreaCursors{
    Qt::ArrowCursor,     Qt::SizeHorCursor,   Qt::SizeHorCursor,   Qt::SizeVerCursor,   Qt::SizeVerCursor,
    Qt::SizeFDiagCursor, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::SizeBDiagCursor, Qt::SizeAllCursor};

constexpr std::array<Qt::CursorShape, 2> kSpCursors{Qt::ArrowCursor, Qt::SizeAllCursor};

} // namespace

QString qalOverviewHeading(QALScenarioSceneModeType mode)
{
    return QString::fromUtf8(row(kOverviewHeadings, mode));
}

int qalPowerFrequencyHz(QALScenarioScenePowerFrequencyType type) { return row(kPowerFrequencies, type); }

QALAcquisitionCardSamplesInfo qalAcquisitionCardSamplesInfo(QALAcquisitionCardSamplesType type)
{
    return row(kCardSamples, type);
}

QALTempRange qalTempRange(QALScenarioTempRangeType type) { return row(kTempRanges, type); }

double qalLeakRateFactor(QALLeakQLeakRateUnitType unit) { return row(kLeakRateFactors, unit); }

QString qalTempUnitSymbol(QALScenarioIRTempUnitType unit) { return QString::fromUtf8(row(kTempSymbols, unit)); }

// The reference points into a static table and stays valid for the whole run.
const QALGasTypeInfo& qalGasTypeInfo(QALScenarioSceneGasType type) { return row(kGases, type); }

const QALCurrencyInfo& qalCurrencyInfo(QALScenarioSceneGasCurrencyType type) { return row(kCurrencies, type); }

QString qalCurrencyCode(QALScenarioSceneGasCurrencyType type) { return QString::fromUtf8(qalCurrencyInfo(type).code); }

// Several currencies share a symbol, "$" for USD and CAD for instance, so only the code identifies
// one.
QString qalCurrencySymbol(QALScenarioSceneGasCurrencyType type)
{
    return QString::fromUtf8(qalCurrencyInfo(type).symbol);
}

QList<double> qalDefaultCurrencyRates()
{
    QList<double> rates;
    rates.reserve(static_cast<int>(kCurrencies.size()));
    for (const auto& c : kCurrencies)
        rates.append(c.defaultRate);
    return rates;
}

// The order differs from the enum's: faultSite has index 6 but position 3, so never use a list
// position as the stored index.
QList<QALImportedDataFilterType> qalImportedDataFilterV0Types()
{
    using F = QALImportedDataFilterType;
    return {F::all, F::fileName, F::testTime, F::faultSite, F::markDescription};
}

QList<QALImportedDataFilterType> qalImportedDataFilterV1Types()
{
    using F = QALImportedDataFilterType;
    return {F::all, F::fileName, F::testTime, F::assertName, F::assertId, F::markDescription};
}

Qt::CursorShape qalCursorShape(QALAreaCursorType type) { return row(kAreaCursors, type); }

Qt::CursorShape qalCursorShape(QALSpCursorType type) { return row(kSpCursors, type); }
