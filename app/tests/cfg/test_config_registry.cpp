/*
 * Checks how settings travel between the QALConfig fields and a settings store, first with an
 * in-memory store and then with real files. loadFromRegistry reads the store installed by
 * setBackend, validates the texts and fills the fields; after registerWorker, watchers write later
 * changes back. The fields, the watchers and the installed store are shared by the whole process,
 * so a test must bring them to a known state itself. Watchers are detached before a reset, because
 * otherwise the defaults would overwrite the stored values that the test wants to load again.
 */
#include "cfg/qal_config.h"
#include "cfg/qal_config_registry.h"
#include "cfg/qal_scenario_type_convert.h"
#include "utils/qal_language_type.h"
#include "utils/registry/qal_memory_settings_backend.h"
#include "utils/registry/qal_qsettings_backend.h"
#include "utils/registry/qal_windows_registry.h"

#include "log_capture.h"
#include "qt_print.h"
#include "testsupport/temp_dir.h"

#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QVector>

#include <gtest/gtest.h>

#include <functional>

namespace {

using G = QALScenarioSceneGasType;

// Brings the persisted settings back to their defaults without touching the store, provided no
// watchers are attached; with watchers, each changed value would be written. The edited flag is
// cleared last, because a watched field such as reportTitle raises it when it changes.
// reportDateStr and runningLanguageType keep whatever value they had.
void resetConfig()
{
    QALConfig::language().set(QALLanguageType::useSystem);
    QALConfig::pageHeader().set({});
    QALConfig::pageFooter().set({});
    QALConfig::logoSwitch().set(false);
    QALConfig::homePageLogoPath().set(QStringLiteral("images/logo/report_logo_qal.png"));
    QALConfig::logoScale().set(1.0);
    QALConfig::reportTitle().set({});
    QALConfig::companyName().set({});
    QALConfig::testerName().set({});
    QALConfig::suggestion().set({});
    QALConfig::workHour().set(8760.0);
    QALConfig::networkLocalPath().set({});
    QALConfig::workdirPath().set({});
    QALConfig::currency().set(QALScenarioSceneGasCurrencyType::rmb);
    QALConfig::currencyList().set(qalDefaultCurrencyRates());
    QALConfig::gasCo2Coefficient().set(0.6);
    QALConfig::gasType().set(G::air);
    QALConfig::gasConfigList().set(QALGasConfig::defaults());
    QALConfig::distanceUnit().set(QALDistanceUnitType::m);
    QALConfig::gasPressureUnit().set(QALLeakQPressureUnitType::kpa);
    QALConfig::gasSpecificPowerUnit().set(QALScenarioSceneGasSpecificPowerUnitType::min);
    QALConfig::gasWorkingHoursUnit().set(QALScenarioSceneGasWorkingHoursUnitType::year);
    QALConfig::temperatureUnit().set(QALScenarioIRTempUnitType::c);
    QALConfig::gasLeakageUnit().set(QALLeakQLeakRateUnitType::milliliterPerSeconds);
    QALConfig::reportEditedFlag().set(false);
}

// Every persisted member away from its default.
void setNonDefaults()
{
    // Each value has to differ from the one in resetConfig: setting an equal value triggers no
    // watcher, so its key would be absent from the store and the count of 24 keys would fail. A
    // new persisted setting therefore needs a line here, in resetConfig and in expectNonDefaults.
    QALConfig::language().set(QALLanguageType::german);
    // The comma and the non-ASCII characters must survive the store's quoting and encoding; the
    // line break in the suggestion below does the same for escaping.
    QALConfig::pageHeader().set(QStringLiteral("页眉, with comma"));
    QALConfig::pageFooter().set(QStringLiteral("footer"));
    QALConfig::logoSwitch().set(true);
    QALConfig::homePageLogoPath().set(QStringLiteral("/home/u/logo.png"));
    QALConfig::logoScale().set(1.25);
    QALConfig::reportTitle().set(QStringLiteral("Plant A"));
    QALConfig::companyName().set(QStringLiteral("ACME"));
    QALConfig::testerName().set(QStringLiteral("Li"));
    QALConfig::suggestion().set(QStringLiteral("fix\nthe valve"));
    QALConfig::workHour().set(2000.0);
    QALConfig::networkLocalPath().set(QStringLiteral("/tmp/photo"));
    QALConfig::workdirPath().set(QStringLiteral("/tmp/work"));
    QALConfig::currency().set(QALScenarioSceneGasCurrencyType::eur);
    // The whole default list is the starting point because the loader refuses a list of another
    // length. Index 7 is the rate of eur, the currency selected just above.
    QList<double> rates = qalDefaultCurrencyRates();
    rates[7] = 0.95;
    QALConfig::currencyList().set(rates);
    QALConfig::gasCo2Coefficient().set(0.55);
    QALConfig::gasType().set(G::ch4);
    // An edit in place through update must notify the watchers just as set does, or GasConfigList
    // would never reach the store. Entry 3 belongs to co2, since the list is ordered by type
    // index.
    QALConfig::gasConfigList().update([](QList<QALGasConfig>& l) { l[3].gasPrice = 9.5; });
    QALConfig::distanceUnit().set(QALDistanceUnitType::ft);
    QALConfig::gasPressureUnit().set(QALLeakQPressureUnitType::bar);
    QALConfig::gasSpecificPowerUnit().set(QALScenarioSceneGasSpecificPowerUnitType::day);
    QALConfig::gasWorkingHoursUnit().set(QALScenarioSceneGasWorkingHoursUnitType::mouth);
    QALConfig::temperatureUnit().set(QALScenarioIRTempUnitType::k);
    QALConfig::gasLeakageUnit().set(QALLeakQLeakRateUnitType::grh);
}

// Counterpart of setNonDefaults, called after a reset and a load, so a value can only be right if
// it came from the store. Reals are compared exactly because the stored text must carry enough
// digits to give back the same double. Of the two lists only the altered entries are looked at.
void expectNonDefaults()
{
    EXPECT_EQ(QALConfig::language().get(), QALLanguageType::german);
    EXPECT_EQ(QALConfig::pageHeader().get(), "页眉, with comma");
    EXPECT_EQ(QALConfig::pageFooter().get(), "footer");
    EXPECT_TRUE(QALConfig::logoSwitch().get());
    EXPECT_EQ(QALConfig::homePageLogoPath().get(), "/home/u/logo.png");
    EXPECT_EQ(QALConfig::logoScale().get(), 1.25);
    EXPECT_EQ(QALConfig::reportTitle().get(), "Plant A");
    EXPECT_EQ(QALConfig::companyName().get(), "ACME");
    EXPECT_EQ(QALConfig::testerName().get(), "Li");
    EXPECT_EQ(QALConfig::suggestion().get(), "fix\nthe valve");
    EXPECT_EQ(QALConfig::workHour().get(), 2000.0);
    EXPECT_EQ(QALConfig::networkLocalPath().get(), "/tmp/photo");
    EXPECT_EQ(QALConfig::workdirPath().get(), "/tmp/work");
    EXPECT_EQ(QALConfig::currency().get(), QALScenarioSceneGasCurrencyType::eur);
    EXPECT_EQ(QALConfig::currencyList().get()[7], 0.95);
    // Not stored: the first-generation label follows the saved currency.
    EXPECT_EQ(QALConfig::currencyLabel().get(), QStringLiteral("EUR ") + qalCurrencySymbol(QALScenarioSceneGasCurrencyType::eur));
    EXPECT_EQ(QALConfig::gasCo2Coefficient().get(), 0.55);
    EXPECT_EQ(QALConfig::gasType().get(), G::ch4);
    EXPECT_EQ(QALConfig::gasConfigList().get()[3].gasPrice, 9.5);
    EXPECT_EQ(QALConfig::distanceUnit().get(), QALDistanceUnitType::ft);
    EXPECT_EQ(QALConfig::gasPressureUnit().get(), QALLeakQPressureUnitType::bar);
    EXPECT_EQ(QALConfig::gasSpecificPowerUnit().get(), QALScenarioSceneGasSpecificPowerUnitType::day);
    EXPECT_EQ(QALConfig::gasWorkingHoursUnit().get(), QALScenarioSceneGasWorkingHoursUnitType::mouth);
    EXPECT_EQ(QALConfig::temperatureUnit().get(), QALScenarioIRTempUnitType::k);
    EXPECT_EQ(QALConfig::gasLeakageUnit().get(), QALLeakQLeakRateUnitType::grh);
}

// Gives the default rate list as text with one entry replaced, so that a case differs from a valid
// list in a single place. With index 4 and "33" the text starts as "1.0,7.25,157.08," and its
// fifth part, 32.26 by default, becomes 33. The index must lie inside the list, and the part may
// be text that is no number.
QString currencyListWith(int index, const QString& part)
{
    QStringList parts = qalCurrencyListText(qalDefaultCurrencyRates()).split(',');
    parts[index] = part;
    return parts.join(',');
}

// Gives each test its own in-memory store and log, as GoogleTest builds a new fixture object for
// every test. SetUp and TearDown both detach watchers and reset the fields, so neither a preceding
// test nor a failed one leaves settings behind for the next.
class ConfigRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Detaching comes first, since a watcher left from an earlier test would write the reset
        // values into whichever store is installed. The new store goes in last and so starts
        // without any keys.
        qalUnregisterSettingWatchers();
        resetConfig();
        QALWindowsRegistry::setBackend(backend);
    }
    void TearDown() override
    {
        // Same order as in SetUp: without watchers the reset stays in memory. The store is taken
        // out afterwards, so that later tests do not use this one's.
        qalUnregisterSettingWatchers();
        resetConfig();
        QALWindowsRegistry::setBackend(nullptr);
    }

    // Shared with QALWindowsRegistry, while the test keeps its own pointer to look at the stored
    // values, count writes and make writes fail.
    std::shared_ptr<QALMemorySettingsBackend> backend = std::make_shared<QALMemorySettingsBackend>();
    LogCapture log;
};

} // namespace

TEST_F(ConfigRegistry, FirstRunKeepsDefaultsAndLoadingWritesNothing)
{
    // Raised beforehand so that the check after the load proves that loading clears the flag, and
    // not merely that it was never set.
    QALConfig::reportEditedFlag().set(true);
    QALConfig::loadFromRegistry();
    EXPECT_FALSE(QALConfig::reportEditedFlag().get());
    EXPECT_EQ(QALConfig::language().get(), QALLanguageType::useSystem);
    EXPECT_EQ(QALConfig::workHour().get(), 8760.0);
    EXPECT_EQ(QALConfig::currencyList().get(), qalDefaultCurrencyRates());
    EXPECT_EQ(QALConfig::gasConfigList().get(), QALGasConfig::defaults());
    // Falling back to defaults must not store them: a key that is absent stays absent until the
    // user changes that setting.
    EXPECT_EQ(backend->writeCount, 0);
    EXPECT_TRUE(log.contains("    languageStr=null"));
    // One fallback message for each of the 24 persisted settings. The number has to grow when a
    // persisted setting is added, as does the key count in the next test.
    EXPECT_EQ(log.count("使用默认值 "), 24);
}

TEST_F(ConfigRegistry, EveryChangeIsWrittenAndReadsBack)
{
    // Watchers have to be attached before the values change, because they write on a change and
    // not on registration.
    QALConfig::registerWorker();
    setNonDefaults();
    EXPECT_EQ(backend->values.size(), 24);
    // The stored forms differ by kind: the language is a word, flags are true or false, whole
    // reals keep a ".0", and the other enums are stored as their index, such as 7 for eur and 11
    // for ch4. Existing stores depend on these texts, so changing one makes saved settings
    // unreadable or gives them another meaning.
    EXPECT_EQ(backend->values["Language"], "german");
    EXPECT_EQ(backend->values["LogoSwitch"], "true");
    EXPECT_EQ(backend->values["WorkHour"], "2000.0");
    EXPECT_EQ(backend->values["Currency"], "7");
    EXPECT_EQ(backend->values["GasType"], "11");
    EXPECT_EQ(backend->values["GasLeakageUnit"], "5");
    EXPECT_TRUE(backend->values["CurrencyList"].startsWith("1.0,7.25,157.08,"));
    EXPECT_TRUE(backend->values["GasConfigList"].startsWith(
        R"([{"type":0,"gasSpecificPower":12.0,"gasEnergyCost":0.13793103448275862,"gasCo2Coefficient":0.6,)"));

    // From here the stored values must stay as they are: with watchers still attached, resetConfig
    // would replace them with defaults and the load would prove nothing.
    qalUnregisterSettingWatchers();
    resetConfig();
    // Taken after the reset, so the comparison below covers the load alone.
    const int writes = backend->writeCount;
    QALConfig::loadFromRegistry();
    EXPECT_EQ(backend->writeCount, writes);
    expectNonDefaults();
    EXPECT_TRUE(log.contains("使用用户配置 gasLeakageUnit=QALLeakQLeakRateUnitType.grh"));
}

TEST_F(ConfigRegistry, StoredTextsAreValidated)
{
    // One stored text and its expected outcome. The key is name, holds checks the field after the
    // load, and logged is a piece of the log that must appear, or null when the log does not
    // matter.
    struct Case {
        const char* name;
        QString text;
        std::function<bool()> holds;
        const char* logged;
    };
    using C = QALScenarioSceneGasCurrencyType;
    // The log pieces tell apart outcomes that look alike in the field. DistanceUnit "7" is a
    // number without a matching unit: the converter yields m and it counts as the user's setting,
    // whereas "one" is no number and takes the default branch, also m. LogoScale must be finite
    // and above 0, while WorkHour also accepts 0. A currency list is taken whole or not at all:
    // one part that is zero, not finite or not a number, or a wrong length, brings back all
    // default rates.
    const Case cases[] = {
        {"Language", "", [] { return QALConfig::language().get() == QALLanguageType::useSystem; },
         "使用用户配置 language=QALLanguageType.useSystem"},
        {"Language", "klingon", [] { return QALConfig::language().get() == QALLanguageType::useSystem; }, nullptr},
        {"Language", "chinesetraditional",
         [] { return QALConfig::language().get() == QALLanguageType::traditionalChinese; }, nullptr},
        {"LogoSwitch", "TRUE", [] { return !QALConfig::logoSwitch().get(); }, "使用默认值 false"},
        {"Currency", "abc", [] { return QALConfig::currency().get() == C::rmb; }, "使用用户配置 currency="},
        {"Currency", "25", [] { return QALConfig::currency().get() == C::rmb; },
         "使用用户配置 currency=QALScenarioSceneGasCurrencyType.rmb"},
        {"Currency", "0", [] { return QALConfig::currency().get() == C::usd; }, nullptr},
        {"DistanceUnit", "7", [] { return QALConfig::distanceUnit().get() == QALDistanceUnitType::m; },
         "使用用户配置 distanceUnit=QALDistanceUnitType.m"},
        {"DistanceUnit", "one", [] { return QALConfig::distanceUnit().get() == QALDistanceUnitType::m; },
         "使用默认值 QALDistanceUnitType.m"},
        {"TemperatureUnit", "2", [] { return QALConfig::temperatureUnit().get() == QALScenarioIRTempUnitType::k; },
         nullptr},
        {"GasType", "7", [] { return QALConfig::gasType().get() == G::h2s; }, nullptr},
        {"GasType", "x", [] { return QALConfig::gasType().get() == G::air; }, nullptr},
        {"LogoScale", "2.5", [] { return QALConfig::logoScale().get() == 2.5; }, nullptr},
        {"LogoScale", "abc", [] { return QALConfig::logoScale().get() == 1.0; }, "使用默认值 1.0"},
        {"LogoScale", "0", [] { return QALConfig::logoScale().get() == 1.0; }, "无效的用户配置 logoScale=0"},
        {"LogoScale", "-2", [] { return QALConfig::logoScale().get() == 1.0; }, "无效的用户配置 logoScale=-2"},
        {"LogoScale", "nan", [] { return QALConfig::logoScale().get() == 1.0; }, "无效的用户配置 logoScale=nan"},
        {"LogoScale", "inf", [] { return QALConfig::logoScale().get() == 1.0; }, "无效的用户配置 logoScale=inf"},
        {"WorkHour", "0", [] { return QALConfig::workHour().get() == 0.0; }, nullptr},
        {"WorkHour", "-1", [] { return QALConfig::workHour().get() == 8760.0; }, "无效的用户配置 workHour=-1"},
        {"CurrencyList", "1.0,7.25",
         [] { return QALConfig::currencyList().get() == qalDefaultCurrencyRates(); }, "使用默认货币列表 [1.0, 7.25,"},
        {"CurrencyList", currencyListWith(4, "x"),
         [] { return QALConfig::currencyList().get() == qalDefaultCurrencyRates(); }, "使用默认货币列表 "},
        {"CurrencyList", currencyListWith(4, "0"),
         [] { return QALConfig::currencyList().get() == qalDefaultCurrencyRates(); }, "使用默认货币列表 "},
        {"CurrencyList", currencyListWith(4, "nan"),
         [] { return QALConfig::currencyList().get() == qalDefaultCurrencyRates(); }, "使用默认货币列表 "},
        {"CurrencyList", currencyListWith(4, "33"), [] { return QALConfig::currencyList().get()[4] == 33.0; },
         "使用用户配置 currencyList=[1.0, 7.25,"},
    };
    for (const Case& c : cases) {
        // Adds the key and text to any failure message in this round, since every case fails on
        // the same lines.
        SCOPED_TRACE(std::string(c.name) + "=" + c.text.toStdString());
        // Fields and store both start afresh, so the result of one case cannot pass for that of
        // the next, and only the key under test is present.
        resetConfig();
        backend->values.clear();
        backend->values[c.name] = c.text;
        log.clear();
        QALConfig::loadFromRegistry();
        EXPECT_TRUE(c.holds());
        // The captured log is printed on failure, because the wording of the message actually
        // written shows which branch the loader took.
        if (c.logged) {
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged))) << log.lines().join('\n').toStdString();
        }
    }
}

TEST_F(ConfigRegistry, GasSettingsArePlacedByType)
{
    // The price serves as a marker: the other members keep the defaults of the type, so a
    // comparison shows which entry ended up at which place.
    const auto entry = [](G type, double price) {
        QALGasConfig g = QALGasConfig::defaultFor(type);
        g.gasPrice = price;
        return g;
    };
    // Stores a list as its JSON text and loads it into freshly reset fields. The log is cleared
    // just before the load, so the later checks see messages of this load only.
    const auto store = [this](const QList<QALGasConfig>& list) {
        resetConfig();
        backend->values["GasConfigList"] = qalGasConfigListJson(list);
        log.clear();
        QALConfig::loadFromRegistry();
    };

    // Fewer entries: merged into the defaults, a later entry for a type wins.
    store({entry(G::co2, 1), entry(G::co2, 2), entry(G::so3, 3)});
    // Positions in the expected list are type indices: co2 is 3 and so3 is 12. Of the two co2
    // entries the one with price 2 must remain, and the other twelve types keep their defaults.
    QList<QALGasConfig> expected = QALGasConfig::defaults();
    expected[3] = entry(G::co2, 2);
    expected[12] = entry(G::so3, 3);
    EXPECT_EQ(QALConfig::gasConfigList().get(), expected);
    EXPECT_TRUE(log.contains("注册表中的气体配置数量(3)与当前气体类型数量(14)不匹配，进行合并处理"));
    EXPECT_TRUE(log.contains("合并后的气体配置 gasConfigList="));

    // All fourteen in another order: each lands at its own type.
    QList<QALGasConfig> shuffled;
    for (G t : qalEnumValues<G>())
        shuffled.prepend(entry(t, qalIndex(t) + 0.5));
    // Prepending has reversed the order, so co2 with index 3 and price 3.5 sits at position 10 of
    // the stored list and must come back at position 3. A loader that trusted positions would fail
    // here.
    store(shuffled);
    for (G t : qalEnumValues<G>())
        EXPECT_EQ(QALConfig::gasConfigList().get()[qalIndex(t)], entry(t, qalIndex(t) + 0.5));
    // A list that covers every type is taken as the user's own, without the merge message.
    EXPECT_TRUE(log.contains("使用用户配置 gasConfigList="));

    // Fourteen entries of one type: the others keep their defaults.
    store(QVector<QALGasConfig>(14, entry(G::air, 4)).toList());
    // The number of entries is right here, yet only type 0 is covered, so comparing counts alone
    // would wrongly accept the list as complete.
    expected = QALGasConfig::defaults();
    expected[0] = entry(G::air, 4);
    EXPECT_EQ(QALConfig::gasConfigList().get(), expected);
    EXPECT_TRUE(log.contains("进行合并处理"));

    // Texts that are no JSON, no list, a list of something other than objects, or an entry whose
    // type cannot be converted. One bad entry is enough to drop the whole list.
    for (const char* bad : {"{}", "[1]", R"([{"type":"x"}])", "not json"}) {
        resetConfig();
        // A price that is no default is planted first. The load must actively put the defaults
        // back; leaving the field alone would keep 99 and fail the check.
        QALConfig::gasConfigList().update([](QList<QALGasConfig>& l) { l[1].gasPrice = 99; });
        backend->values["GasConfigList"] = bad;
        log.clear();
        QALConfig::loadFromRegistry();
        EXPECT_EQ(QALConfig::gasConfigList().get(), QALGasConfig::defaults()) << bad;
        EXPECT_TRUE(log.contains("转换失败，使用默认值 ")) << bad;
    }
}

TEST_F(ConfigRegistry, WatchersWriteOnlyRealChanges)
{
    // Loading comes before registering, the order in which values read from the store are not
    // written straight back to it.
    QALConfig::loadFromRegistry();
    QALConfig::registerWorker();
    QALConfig::registerWorker(); // a second registration replaces the first

    QALConfig::reportTitle().set(QStringLiteral("T1"));
    EXPECT_EQ(backend->values["ReportTitle"], "T1");
    // A single write shows that the repeated registration left one watcher on the title; two would
    // have written twice.
    EXPECT_EQ(backend->writeCount, 1);
    EXPECT_TRUE(QALConfig::reportEditedFlag().get());
    EXPECT_TRUE(log.contains("reportTitle 发生改变，值为 T1  reportEditedFlag=true"));

    // The value is unchanged, so no watcher runs and the count stays at 1.
    QALConfig::reportTitle().set(QStringLiteral("T1"));
    EXPECT_EQ(backend->writeCount, 1);

    // The flag is lowered so that the next change has to raise it by itself. The report date marks
    // the report as edited but is not persisted, hence no further write.
    QALConfig::reportEditedFlag().set(false);
    QALConfig::reportDateStr().set(QStringLiteral("2026-01-01 00:00:00"));
    EXPECT_TRUE(QALConfig::reportEditedFlag().get());
    EXPECT_EQ(backend->writeCount, 1);

    // The reverse of the date: working hours are persisted but do not mark the report as edited.
    QALConfig::reportEditedFlag().set(false);
    QALConfig::workHour().set(100.0);
    EXPECT_FALSE(QALConfig::reportEditedFlag().get());
    EXPECT_EQ(backend->values["WorkHour"], "100.0");

    // A refused write keeps the new value in memory; the next change is written.
    backend->failWrites = true;
    QALConfig::companyName().set(QStringLiteral("A"));
    EXPECT_EQ(QALConfig::companyName().get(), "A");
    EXPECT_FALSE(backend->values.contains("CompanyName"));
    EXPECT_TRUE(log.contains("写入注册表值失败"));
    backend->failWrites = false;
    // The text must differ from "A", which is still held in memory; setting "A" again would be no
    // change and would not retry the write.
    QALConfig::companyName().set(QStringLiteral("B"));
    EXPECT_EQ(backend->values["CompanyName"], "B");
}

TEST_F(ConfigRegistry, LanguageWatcherAppliesTheLanguage)
{
    // Keeps the current default locale, because the language watcher changes Qt's default for the
    // whole process and it is put back at the end.
    const QLocale before;
    QALConfig::registerWorker();
    QALConfig::language().set(QALLanguageType::traditionalChinese);
    // The stored word is not the enumerator's name; the loader has to accept this same spelling,
    // as the validation test does.
    EXPECT_EQ(backend->values["Language"], "chinesetraditional");
    EXPECT_EQ(QALConfig::runningLanguageType().get(), QALLanguageType::traditionalChinese);
    EXPECT_EQ(QLocale().name(), "zh_TW");
    EXPECT_TRUE(log.contains("language 发生改变，值为 QALLanguageType.traditionalChinese"));

    // Going back to the system choice must replace the stored word too, or the reload below would
    // bring traditionalChinese back.
    QALConfig::language().set(QALLanguageType::useSystem);
    EXPECT_EQ(backend->values["Language"], "");
    qalUnregisterSettingWatchers();
    resetConfig();
    QALConfig::loadFromRegistry();
    EXPECT_EQ(QALConfig::language().get(), QALLanguageType::useSystem);
    QLocale::setDefault(before);
}

TEST(SettingsFile, ReadsWritesAndHandEditedLists)
{
    testsupport::TempDir dir;
    const QString path = dir.file("TARVIK.conf");
    {
        QALQSettingsBackend settings(path);
        // A key that was never written gives no value at all, which lets the loader tell a missing
        // setting from a stored text.
        EXPECT_FALSE(settings.read("Language"));
        // The value comes first and the key second. In Qt's INI format an unquoted comma separates
        // list items, so the text must be stored in a way that keeps it whole.
        EXPECT_TRUE(settings.write("a,b", "PageHeader"));
        EXPECT_TRUE(settings.write("", "Language"));
        EXPECT_EQ(settings.read("PageHeader"), "a,b");
        EXPECT_EQ(settings.read("Language"), "");
    }
    // It keeps the device password: nobody but its user may read it.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(QALQSettingsBackend(path).read("PageHeader"), "a,b");

    // A list typed into the file by hand reads back as one text.
    const QString rates = qalCurrencyListText(qalDefaultCurrencyRates()).replace("32.26", "30.0");
    // Written without quotes, as a person would type it, so QSettings sees a list of strings and
    // the store has to join it with commas again. Keys outside a group belong under [General].
    ASSERT_TRUE(testsupport::writeFile(path, ("[General]\nCurrencyList=" + rates + "\nGasType=3\n").toUtf8()));
    auto backend = std::make_shared<QALQSettingsBackend>(path);
    EXPECT_EQ(backend->read("CurrencyList"), rates);

    // No fixture here, so the test detaches, resets and installs the store itself and undoes it at
    // the end. Without watchers the final reset leaves the file as it is.
    qalUnregisterSettingWatchers();
    resetConfig();
    QALWindowsRegistry::setBackend(backend);
    QALConfig::loadFromRegistry();
    // The rate edited by hand, 30.0 in place of 32.26, shows that the values come from the file
    // and not from the defaults.
    EXPECT_EQ(QALConfig::currencyList().get()[4], 30.0);
    EXPECT_EQ(QALConfig::gasType().get(), G::co2);
    resetConfig();
    QALWindowsRegistry::setBackend(nullptr);
}

TEST(SettingsFile, NativeStoreRoundTrip)
{
    testsupport::TempDir dir;
    // Qt looks up this path when a QSettings object is created, so it is set before the store is
    // built; otherwise the test would write to the real settings of the user who runs it.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    {
        qalUnregisterSettingWatchers();
        resetConfig();
        QALWindowsRegistry::setBackend(std::make_shared<QALQSettingsBackend>());
        // Confirms that the redirection took effect before any setting is changed.
        EXPECT_EQ(QALWindowsRegistry::backend().location(), dir.file("VELMORA/TARVIK.conf"));
        QALConfig::registerWorker();
        setNonDefaults();
        // Detached before the reset, so the file keeps the changed values for the second store to
        // read.
        qalUnregisterSettingWatchers();
        resetConfig();
    }
    // A fresh store object, as after a restart.
    QALWindowsRegistry::setBackend(std::make_shared<QALQSettingsBackend>());
    // The fields hold defaults at this point, so whatever expectNonDefaults finds was read from
    // the file.
    QALConfig::loadFromRegistry();
    expectNonDefaults();
    resetConfig();
    QALWindowsRegistry::setBackend(nullptr);
    // Choosing german above ran the language watcher, which changes the default locale; later
    // tests in the process get the C locale.
    QLocale::setDefault(QLocale::c());
}

TEST(CurrencyDisplay, FollowsTheUsersCurrency)
{
    // display with one argument takes currency and rates from QALConfig, so both are set here.
    // Amounts are held in US dollars: 10 x 7.25 gives 72.5 in rmb, and with usd the amount stays
    // exactly 10.
    QALConfig::currency().set(QALScenarioSceneGasCurrencyType::rmb);
    QALConfig::currencyList().set(qalDefaultCurrencyRates());
    EXPECT_DOUBLE_EQ(QALScenarioTypeConvert::display(10), 72.5);
    QALConfig::currency().set(QALScenarioSceneGasCurrencyType::usd);
    EXPECT_EQ(QALScenarioTypeConvert::display(10), 10);
    // Back to the default, as the setting outlives this test.
    QALConfig::currency().set(QALScenarioSceneGasCurrencyType::rmb);
}
