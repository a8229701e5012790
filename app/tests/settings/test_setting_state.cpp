/*
 * Checks the pending settings and the model beneath the pages, without any widget.
 * QALUserSettingState holds hours per year and amounts in USD and converts them for display and
 * back; QALUserSettingModel parses text, picks work folders and writes a state out. A save takes
 * the path from fromConfig() through changes to the state to apply() or applyV0(), which update
 * QALConfig and the records of the given workspace. Tests built on SettingsTest use that shared
 * configuration; the others work on local objects or temporary folders.
 */
#include "settings_fixture.h"
#include "utils/qal_language_type.h"

#include <QFile>

#include <functional>

namespace {

using Hours = QALScenarioSceneGasWorkingHoursUnitType;
using Currency = QALScenarioSceneGasCurrencyType;
using Gas = QALScenarioSceneGasType;

} // namespace

TEST(SettingNumbers, OnlyDigitsWithOnePointParse)
{
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"8760", 8760.0}, {"0.5", 0.5}, {"12.", 12.0}, {".25", 0.25}, {"0", 0.0},
        {"", std::nullopt}, {".", std::nullopt}, {"1.2.3", std::nullopt}, {"-1", std::nullopt},
        {"1e3", std::nullopt}, {" 12", std::nullopt}, {"abc", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QALUserSettingModel::parseNumber(QString::fromLatin1(c.text)), c.value) << c.text;
}

// Typed hours are limited by what they come to per year, at most 8784, the hours of a leap year:
// 732 a month gives 8784 and passes, 733 gives 8796 and is refused.
TEST(SettingHours, ShownAndTakenInThePendingUnit)
{
    const struct {
        int unit;
        double perYear;
        const char* shown;
        const char* typed;
        bool accepted;
        double storedPerYear;
    } cases[] = {
        {qalIndex(Hours::year), 8760, "8760.00", "8000", true, 8000},
        {qalIndex(Hours::mouth), 8760, "730.00", "100", true, 1200},
        {qalIndex(Hours::mouth), 8784, "732.00", "732", true, 8784}, // a leap year
        {qalIndex(Hours::year), 8760, "8760.00", "8785", false, 8760},
        {qalIndex(Hours::mouth), 8760, "730.00", "733", false, 8760},
        {qalIndex(Hours::year), 8760, "8760.00", ".", false, 8760},
        {qalIndex(Hours::year), 8760, "8760.00", "", false, 8760},
        {7, 8760, "8760.00", "10", true, 10}, // an unknown unit reads as per year
    };
    for (const auto& c : cases) {
        QALUserSettingState s;
        s.workingHoursUnit = c.unit;
        s.workHour = c.perYear;
        EXPECT_EQ(s.workHourText(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(s.takeWorkHour(QString::fromLatin1(c.typed)), c.accepted) << c.typed;
        // Checked for refused text too, where the state must keep its former hours.
        EXPECT_DOUBLE_EQ(s.workHour, c.storedPerYear) << c.typed;
    }
}

TEST(SettingRates, PositiveRatesOnlyAndUsdStaysTheBase)
{
    QALUserSettingState s;
    // Ten entries stand for a short stored list; completeRates() fills it with defaults, so the
    // 5.44 at the end was not in it before.
    s.currencyList = qalDefaultCurrencyRates().mid(0, 10);
    s.completeRates();
    ASSERT_EQ(s.currencyList.size(), 19);
    EXPECT_DOUBLE_EQ(s.currencyList.at(18), 5.44);

    s.currency = qalIndex(Currency::eur);
    // Zero is refused in either spelling, since storing an amount divides it by the rate.
    EXPECT_FALSE(s.takeRate("0"));
    EXPECT_FALSE(s.takeRate("0.0"));
    EXPECT_FALSE(s.takeRate("x"));
    EXPECT_DOUBLE_EQ(s.pendingRate(), 0.92);
    EXPECT_TRUE(s.takeRate("0.0123"));
    // Small rates keep their four decimals, and whole ones are shown without a point.
    EXPECT_EQ(QALUserSettingModel::rateText(s.pendingRate()), "0.0123");
    EXPECT_EQ(QALUserSettingModel::rateText(16830.0), "16830");

    s.currency = qalIndex(Currency::usd);
    // The other rates are counted against USD, so even a valid number is not taken for it.
    EXPECT_FALSE(s.takeRate("2"));

    // A stored USD rate of 2 means every rate counts two dollars: taking it
    // out keeps each conversion.
    QALUserSettingState d;
    // 14.5 rmb for two dollars is 7.25 for one; completeRates() has to bring the list to that
    // form, with USD at 1.
    d.currencyList = {2.0, 14.5};
    d.currency = qalIndex(Currency::rmb);
    const double before = d.moneyShown(1.0);
    d.completeRates();
    EXPECT_DOUBLE_EQ(d.currencyList.at(0), 1.0);
    EXPECT_DOUBLE_EQ(d.moneyShown(1.0), before);

    // A list longer than the 19 known rates is left at its length and not cut.
    QALUserSettingState longer;
    for (int i = 0; i < 25; ++i)
        longer.currencyList << 1.0;
    longer.completeRates();
    EXPECT_EQ(longer.currencyList.size(), 25);
}

// Showing multiplies by the selected currency's rate and storing divides by it: 2.0 * 7.25 = 14.5,
// and back. A rate just taken counts at once, so 14.5 / 10 = 1.45.
TEST(SettingMoney, ConvertsWithThePendingRatesBothWays)
{
    QALUserSettingState s;
    s.currencyList = qalDefaultCurrencyRates();
    s.currency = qalIndex(Currency::usd);
    EXPECT_DOUBLE_EQ(s.moneyShown(3.5), 3.5);
    EXPECT_DOUBLE_EQ(s.moneyStored(3.5), 3.5);
    s.currency = qalIndex(Currency::rmb);
    EXPECT_DOUBLE_EQ(s.moneyShown(2.0), 14.5);
    EXPECT_DOUBLE_EQ(s.moneyStored(14.5), 2.0);
    ASSERT_TRUE(s.takeRate("10"));
    EXPECT_DOUBLE_EQ(s.moneyStored(14.5), 1.45);
    // An index without a rate leaves the amount unconverted.
    s.currency = 99;
    EXPECT_DOUBLE_EQ(s.moneyShown(2.0), 2.0);
}

// gasConfig() finds an entry by its type and adds the default one when there is none;
// findGasConfig() leaves the list alone and returns null.
TEST(SettingGasList, MissingGasGetsItsDefaultsAndEntriesAreFoundByType)
{
    QALUserSettingState s;
    QALGasConfig n2 = QALGasConfig::defaultFor(Gas::n2);
    n2.gasPrice = 4.0;
    s.gasConfigList = {n2};
    EXPECT_DOUBLE_EQ(s.gasConfig(Gas::n2).gasPrice, 4.0);
    const QALGasConfig& vacuum = s.gasConfig(Gas::vacuum);
    EXPECT_EQ(vacuum.type, Gas::vacuum);
    EXPECT_DOUBLE_EQ(vacuum.gasSpecificPower, 8.0);
    EXPECT_DOUBLE_EQ(vacuum.gasEnergyCost, 1.0);
    EXPECT_DOUBLE_EQ(vacuum.gasCo2Coefficient, 0.6);
    // Asking for vacuum has added it, so one entry has become two.
    EXPECT_EQ(s.gasConfigList.size(), 2);
    EXPECT_EQ(s.findGasConfig(Gas::o2), nullptr);
}

TEST(SettingWorkdir, SameFolderHoweverSpelt)
{
    testsupport::TempDir dir;
    const QString a = dir.file("a");
    ASSERT_TRUE(QDir().mkpath(a));
    ASSERT_TRUE(QFile::link(a, dir.file("link")));
    EXPECT_TRUE(QALUserSettingModel::sameDirectory(a, a + "/"));
    // b does not exist, so ./b/../a can be reduced as text but not followed on disk.
    EXPECT_TRUE(QALUserSettingModel::sameDirectory(a, dir.file("./b/../a")));
    EXPECT_TRUE(QALUserSettingModel::sameDirectory(a, dir.file("link")));
    // Qt gives a missing folder no canonical path, so these two have to be compared by their
    // cleaned spelling.
    EXPECT_TRUE(QALUserSettingModel::sameDirectory(dir.file("missing/"), dir.file("missing")));
    EXPECT_FALSE(QALUserSettingModel::sameDirectory(a, dir.file("b")));
}

// resolveWorkdir() returns the picked folder if it is new, empty or already owned. Otherwise it
// tries the subfolder inside it, and gives nullopt when that is taken as well.
TEST(SettingWorkdir, UserFoldersAreNeverTakenOver)
{
    testsupport::TempDir dir;
    const QString sub = QALUserSettingModel::workSubfolderName();
    ASSERT_TRUE(QDir().mkpath(dir.file("empty")));
    // Ownership outweighs content: this folder stays usable although it holds a file.
    ASSERT_TRUE(createOwnedDirectory(dir.file("owned")));
    ASSERT_TRUE(testsupport::writeFile(dir.file("owned/x.txt"), "x"));
    ASSERT_TRUE(testsupport::writeFile(dir.file("docs/letter.txt"), "mine"));
    ASSERT_TRUE(testsupport::writeFile(dir.file("full/letter.txt"), "mine"));
    // With a foreign file in the subfolder too, full has no place left to offer.
    ASSERT_TRUE(testsupport::writeFile(dir.file("full/" + sub + "/other.txt"), "mine"));
    ASSERT_TRUE(testsupport::writeFile(dir.file("file.txt"), "mine"));

    EXPECT_EQ(QALUserSettingModel::resolveWorkdir(dir.file("new")), dir.file("new"));
    EXPECT_EQ(QALUserSettingModel::resolveWorkdir(dir.file("empty")), dir.file("empty"));
    EXPECT_EQ(QALUserSettingModel::resolveWorkdir(dir.file("owned")), dir.file("owned"));
    EXPECT_EQ(QALUserSettingModel::resolveWorkdir(dir.file("docs")), dir.file("docs/" + sub));
    EXPECT_EQ(QALUserSettingModel::resolveWorkdir(dir.file("full")), std::nullopt);
    EXPECT_EQ(QALUserSettingModel::resolveWorkdir(dir.file("file.txt")), std::nullopt);
    EXPECT_EQ(QALUserSettingModel::resolveWorkdir(QString()), std::nullopt);
}

// The indexes set here lie outside their enums, and apply() stores a fallback for each. Currencies
// run from 0 to 18, so 19 is the first one too many and becomes usd.
TEST_F(SettingsTest, ApplyFallsBackForIndexesOutOfRange)
{
    QALUserSettingState s = QALUserSettingState::fromConfig();
    s.language = 27;
    s.currency = 19;
    s.distanceUnit = -1;
    s.gasLeakageUnit = 6;
    s.temperatureUnit = 3;
    // Without a workspace apply() writes the configuration alone.
    QALUserSettingModel::apply(s, nullptr);
    EXPECT_EQ(QALConfig::language().get(), QALLanguageType::chineseSimplified);
    EXPECT_EQ(QALConfig::currency().get(), Currency::usd);
    EXPECT_EQ(QALConfig::distanceUnit().get(), QALDistanceUnitType::m);
    EXPECT_EQ(QALConfig::gasLeakageUnit().get(), QALLeakQLeakRateUnitType::milliliterPerSeconds);
    EXPECT_EQ(QALConfig::temperatureUnit().get(), QALScenarioIRTempUnitType::c);
}

// A state applied just as it was read is a save without edits; writing equal values must not set
// the flag.
TEST_F(SettingsTest, ApplyWithoutChangeMarksNoRecordModified)
{
    auto air = addV1("a", Gas::air);
    auto n2 = addV1("b", Gas::n2);
    QALUserSettingModel::apply(QALUserSettingState::fromConfig(), v1.get());
    EXPECT_FALSE(air->isModified);
    EXPECT_FALSE(n2->isModified);
    EXPECT_FALSE(v1->isImportedModified());
}

TEST_F(SettingsTest, ApplyWritesGasValuesByTypeAndUnitsToEveryRecord)
{
    auto air = addV1("a", Gas::air);
    auto n2 = addV1("b", Gas::n2);
    QALUserSettingState s = QALUserSettingState::fromConfig();
    // The n2 entry stands last, away from its type's position.
    s.gasConfigList.removeAt(qalIndex(Gas::n2));
    // Entries have to be matched by type: taken by position, the n2 record would miss the 7.0 and
    // 3.0 set here.
    QALGasConfig mine = QALGasConfig::defaultFor(Gas::n2);
    mine.gasPrice = 7.0;
    mine.gasSpecificPower = 3.0;
    s.gasConfigList.append(mine);
    // Without applyGasTypeToAll the chosen type does not reach existing records, so air stays air
    // below.
    s.gasType = Gas::n2;
    s.distanceUnit = qalIndex(QALDistanceUnitType::ft);
    s.workHour = 4000;
    QALUserSettingModel::apply(s, v1.get());

    EXPECT_DOUBLE_EQ(n2->gasPrice.get(), 7.0);
    EXPECT_DOUBLE_EQ(n2->gasSpecificPower.get(), 3.0);
    EXPECT_DOUBLE_EQ(air->gasPrice.get(), QALGasConfig::defaultFor(Gas::air).gasPrice);
    EXPECT_DOUBLE_EQ(air->gasSpecificPower.get(), 12.0);
    for (const auto& r : {air, n2}) {
        EXPECT_EQ(r->distanceUnit.get(), QALDistanceUnitType::ft);
        EXPECT_DOUBLE_EQ(r->gasWorkingHours.get(), 4000);
        // Changed hours are a change of data and not just of display, so even air, whose gas
        // values stay the same, counts as modified.
        EXPECT_TRUE(r->isModified);
    }
    EXPECT_EQ(air->gasType.get(), Gas::air);

    // Now the type goes to every record and its values go with it: the 7.0 in air comes from the
    // n2 entry.
    s.applyGasTypeToAll = true;
    QALUserSettingModel::apply(s, v1.get());
    EXPECT_EQ(air->gasType.get(), Gas::n2);
    EXPECT_DOUBLE_EQ(air->gasPrice.get(), 7.0);
}

namespace {

// One way of showing values: its pending index and the record's field.
struct ShownRow {
    const char* name;
    // A pointer to member lets one loop read and change a different field of the state for each
    // row.
    int QALUserSettingState::*pending;
    int count;
    // These functions hide the enum type, which differs between rows, behind plain indexes.
    std::function<int(const QALDataImageV1&)> shown;
    std::function<void(QALDataImageV1&, int)> show;
};

template <class E>
ShownRow shownRow(const char* name, int QALUserSettingState::*pending, Observable<E> QALDataImageV1::*field)
{
    return {name, pending, qalEnumCount<E>(), [field](const QALDataImageV1& r) { return qalIndex((r.*field).get()); },
            [field](QALDataImageV1& r, int i) { (r.*field).set(qalEnumFromIndex<E>(i, E{})); }};
}

} // namespace

// A save writes the currency or a unit into the records when it changed it,
// and only then: a record that shows another unit keeps it while the save
// changes something else. None of it marks the record.
TEST_F(SettingsTest, EachShownSettingReachesTheRecordsOnlyWhenTheSaveChangedIt)
{
    using S = QALUserSettingState;
    const ShownRow rows[] = {
        shownRow("currency", &S::currency, &QALDataImageV1::currency),
        shownRow("distance", &S::distanceUnit, &QALDataImageV1::distanceUnit),
        shownRow("pressure", &S::gasPressureUnit, &QALDataImageV1::gasPressureUnit),
        shownRow("leak rate", &S::gasLeakageUnit, &QALDataImageV1::gasLeakageUnit),
        shownRow("temperature", &S::temperatureUnit, &QALDataImageV1::uvcTempUnit),
        shownRow("working hours", &S::workingHoursUnit, &QALDataImageV1::gasWorkingHoursUnit),
        shownRow("specific power", &S::specificPowerUnit, &QALDataImageV1::gasSpecificPowerUnit),
    };
    auto r = addV1("a", Gas::air);
    const S stored = S::fromConfig();
    // The next index, wrapping at the end: with two values, 0 gives 1 and 1 gives 0. It differs
    // from the stored one if the enum has at least two values.
    const auto other = [&](const ShownRow& row) { return (stored.*row.pending + 1) % row.count; };
    for (const ShownRow& changed : rows) {
        SCOPED_TRACE(changed.name);
        // The round before left its change in QALConfig, so the stored values are put back first;
        // the null keeps the record out of it.
        QALUserSettingModel::apply(stored, nullptr);
        {
            // quiet lives until the closing brace, so it covers the setup writes and has ended
            // when apply() runs.
            const QALDerivedWrites quiet = r->derivedWrites();
            // The record starts with the stored value in the row under test and the other value in
            // the rest. After the save all rows must show the other value: one because it was
            // written, the rest because they were left alone.
            for (const ShownRow& row : rows)
                row.show(*r, &row == &changed ? stored.*row.pending : other(row));
        }
        // Cleared so that the flag checked below can come from apply() alone.
        r->isModified = false;
        S s = stored;
        s.*changed.pending = other(changed);
        QALUserSettingModel::apply(s, v1.get());
        for (const ShownRow& row : rows)
            EXPECT_EQ(row.shown(*r), other(row)) << row.name;
        EXPECT_EQ(S::fromConfig().*changed.pending, other(changed));
        EXPECT_FALSE(r->isModified);
    }
    QALUserSettingModel::apply(stored, nullptr);
}

// A first-generation record's amounts are stored in its camera's currency,
// unconverted: the saved currency names the settings' label, never a record's.
TEST_F(SettingsTest, FirstGenerationApplyKeepsEachRecordsOwnCurrency)
{
    auto gas = addV0("g", QALScenarioSceneModeType::gas);
    auto base = addV0("b", QALScenarioSceneModeType::base);
    gas->currencyLabel.set(QStringLiteral("SEK Kr"));
    // These amounts give the record a consumption above zero; at zero, the emission check below
    // would hold for any coefficient.
    gas->gasLeakage.set(100.0);
    gas->sp.set(10.0);
    gas->gasWorkingHours.set(100.0);
    QALUserSettingState s = QALUserSettingState::fromConfig();
    s.currency = qalIndex(Currency::eur);
    s.co2Coefficient = 2.0;
    s.gasLeakageUnit = qalIndex(QALLeakQLeakRateUnitType::ccm);
    QALUserSettingModel::applyV0(s, v0.get());
    const QString label = QALUserSettingModel::currencyText(qalIndex(Currency::eur));
    EXPECT_EQ(QALConfig::currencyLabel().get(), label);
    EXPECT_EQ(QALConfig::currency().get(), Currency::eur);
    EXPECT_DOUBLE_EQ(QALConfig::gasCo2Coefficient().get(), 2.0);
    EXPECT_EQ(QALConfig::gasLeakageUnit().get(), QALLeakQLeakRateUnitType::ccm);
    EXPECT_EQ(gas->currencyLabel.get(), QStringLiteral("SEK Kr"));
    EXPECT_EQ(base->currencyLabel.get(), QStringLiteral("$"));
    EXPECT_GT(gas->electricityConsumption.get(), 0.0);
    // Unlike the currency, the coefficient does reach the record: its emission is the consumption
    // times the new 2.0.
    EXPECT_DOUBLE_EQ(gas->co2Emission.get(), gas->electricityConsumption.get() * 2.0);
}
