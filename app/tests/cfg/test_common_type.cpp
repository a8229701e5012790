/*
 * Pins the string names, order, display labels and attached values of the application's enums
 * against tables written out by hand. The shared helper walks an enum from index 0 upward, checks
 * its index, name and text conversions and, where the enum has labels, those too, then tries the
 * indexes just outside the range. The tests call it first and then loop over the same enum to
 * compare extra data such as unit factors, rates or locales. Tables are matched by position, so
 * adding, removing or reordering an enumerator means editing the matching row in the same place.
 */
#include "cfg/qal_common_type.h"

#include "qt_print.h"
#include "utils/qal_import_result.h"
#include "utils/qal_language_type.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Expected (name, label) per index; an empty label list means "no labels".
template <QALEnum E>
void expectEnum(const char* typeName, const std::vector<const char*>& names, const std::vector<const char*>& labels = {})
{
    // Failures inside this template report the same lines whichever enum is being checked, so the
    // trace adds the enum's name to the message.
    SCOPED_TRACE(typeName);
    // Fatal because the loop below reads names[i] without a bounds check. The assertion returns
    // from this helper only, so the calling test carries on with its next statement.
    ASSERT_EQ(qalEnumCount<E>(), static_cast<int>(names.size()));
    for (int i = 0; i < qalEnumCount<E>(); ++i) {
        // The cast assumes enumerators numbered 0, 1, 2 and so on without gaps; qalIndex must then
        // give the same number back.
        const E v = static_cast<E>(i);
        EXPECT_EQ(qalIndex(v), i);
        EXPECT_EQ(qalEnumName(v), QString::fromUtf8(names[i])) << "index " << i;
        // The full text form is type name, dot, enumerator name, for example "QALAnalysisType.v0".
        // This makes typeName part of the expected data and not just a caption for failures.
        EXPECT_EQ(qalEnumText(v), QString::fromUtf8(typeName) + "." + QString::fromUtf8(names[i]));
        // Reverse lookup must land on the same enumerator, so two enumerators of one enum cannot
        // share a name.
        EXPECT_EQ(qalEnumFromName<E>(QString::fromUtf8(names[i])), v);
        // The compile-time branch keeps qalLabel from being instantiated for enums that don't
        // satisfy QALLabelledEnum.
        if constexpr (QALLabelledEnum<E>) {
            // Stops before labels[i] can run past the end. It also fails when a labelled enum is
            // passed without its label list.
            ASSERT_EQ(labels.size(), names.size());
            EXPECT_EQ(qalLabel(v), QString::fromUtf8(labels[i])) << "index " << i;
        }
    }
    // The opposite case: passing labels for an enum that has none is reported instead of being
    // silently ignored.
    if constexpr (!QALLabelledEnum<E>) {
        EXPECT_TRUE(labels.empty());
    }
    // Both neighbours of the valid range must yield an empty result. With six names the valid
    // indexes are 0 to 5, so -1 and 6 are tried.
    EXPECT_FALSE(qalEnumFromIndex<E>(-1));
    EXPECT_FALSE(qalEnumFromIndex<E>(static_cast<long long>(names.size())));
}

} // namespace

TEST(CommonType, ScenesMeasurementAndDevice)
{
    expectEnum<QALScenarioSceneModeType>("QALScenarioSceneModeType",
                                         {"base", "power", "gas", "mechanical", "soundLevelMeter", "valve"},
                                         {"基础", "电力", "气体", "机械", "声级计", "阀门"});
    // Headings are looked up by enumerator index without a size check, so this list needs one
    // entry per scene mode, in enum order.
    const std::vector<const char*> headings{"基础概要", "电力概要", "气体概要", "机械概要", "声级计概要", "阀门概要"};
    for (auto v : qalEnumValues<QALScenarioSceneModeType>())
        EXPECT_EQ(qalOverviewHeading(v), QString::fromUtf8(headings[qalIndex(v)]));

    // v0 and v1 show the same labels as firstGeneration and secondGeneration below, but they
    // belong to a separate type that has no drone entry.
    expectEnum<QALAnalysisType>("QALAnalysisType", {"v0", "v1"}, {"一代设备", "二代设备"});
    expectEnum<QALDeviceType>("QALDeviceType", {"firstGeneration", "secondGeneration", "drone"},
                              {"一代设备", "二代设备", "无人机"});
    expectEnum<QALDataFileType>("QALDataFileType", {"unknown", "image", "video"}, {"", "图片", "视频"});
    expectEnum<QALScenarioScenePowerFrequencyType>("QALScenarioScenePowerFrequencyType", {"f50", "f60"});
    EXPECT_EQ(qalPowerFrequencyHz(QALScenarioScenePowerFrequencyType::f50), 50);
    EXPECT_EQ(qalPowerFrequencyHz(QALScenarioScenePowerFrequencyType::f60), 60);
    expectEnum<QALScenarioScenePowerPRPDType>("QALScenarioScenePowerPRPDType",
                                              {"none", "corona", "alongSurface", "suspension"},
                                              {"无", "电晕放电", "沿面放电", "悬浮放电"});
    expectEnum<QALScenarioSceneFrequencyUnitType>("QALScenarioSceneFrequencyUnitType", {"hz"}, {"Hz"});
    expectEnum<QALAcquisitionCardSamplesType>("QALAcquisitionCardSamplesType", {"k96000", "k192000", "k208000"});
    // Pairs of sample rate and frame length, in enum order. The ratio is not constant: 1024 /
    // 96000 and 2048 / 192000 are both about 10.67 ms, while 2080 / 208000 is exactly 10 ms.
    const std::vector<std::pair<int, int>> samples{{96000, 1024}, {192000, 2048}, {208000, 2080}};
    for (auto v : qalEnumValues<QALAcquisitionCardSamplesType>()) {
        EXPECT_EQ(qalAcquisitionCardSamplesInfo(v).sampleRate, samples[qalIndex(v)].first);
        EXPECT_EQ(qalAcquisitionCardSamplesInfo(v).frameLength, samples[qalIndex(v)].second);
    }
    expectEnum<QALPowerPhaseType>("QALPowerPhaseType", {"phaseA", "phaseB", "phaseC"}, {"A相", "B相", "C相"});
    expectEnum<QALScenarioMultiPointType>("QALScenarioMultiPointType",
                                          {"one", "two", "three", "four", "five", "unlimit"},
                                          {"1", "2", "3", "4", "5", "无限制"});
    // Labels are fixed independently of names: none reads 自动 (automatic) here, while none in the
    // PRPD enum above reads 无.
    expectEnum<QALScenarioSceneGasLeakyType>(
        "QALScenarioSceneGasLeakyType", {"none", "connector", "pipe", "welding", "openHole", "openMin", "vacuum"},
        {"自动", "连接器", "端口", "螺纹", "开孔", "微小孔", "真空"});
    expectEnum<QALScenarioNephogramColorType>("QALScenarioNephogramColorType", {"rainbow", "ironRed", "gary"},
                                              {"彩虹色", "铁红色", "灰度"});
    expectEnum<QALScenarioIRColorType>("QALScenarioIRColorType",
                                       {"whiteHot", "blackHot", "ironRainbow", "rainbowRadio", "rainbow", "ironGray"},
                                       {"白热", "黑热", "铁虹", "高对比度彩虹", "彩虹", "铁灰"});
    expectEnum<QALScenarioTempRangeType>("QALScenarioTempRangeType", {"temp120", "temp400"});
    // The number in the enumerator name is the upper limit only; both ranges start at -20.
    EXPECT_EQ(qalTempRange(QALScenarioTempRangeType::temp120).lower, -20);
    EXPECT_EQ(qalTempRange(QALScenarioTempRangeType::temp120).upper, 120);
    EXPECT_EQ(qalTempRange(QALScenarioTempRangeType::temp400).lower, -20);
    EXPECT_EQ(qalTempRange(QALScenarioTempRangeType::temp400).upper, 400);
    expectEnum<QALSeverityLevelType>("QALSeverityLevelType", {"normal", "unNormal", "normalFault", "seriousFault"},
                                     {"正常", "异常", "一般缺陷", "严重缺陷"});
    // required is index 0 and no is index 1, so the index must not be read as a truth value.
    expectEnum<QALMaintenanceDefinedType>("QALMaintenanceDefinedType", {"required", "no"}, {"是", "否"});
    expectEnum<QALMaintenanceLevelType>("QALMaintenanceLevelType", {"high", "medium", "low"}, {"高", "中", "低"});
    expectEnum<QALValveSensorModel>("QALValveSensorModel", {"xxx"}, {"QALXXX"});
    expectEnum<QALValveType>(
        "QALValveType",
        {"ball", "plug", "check", "pinch", "needle", "butterfly", "gate", "relief", "control", "steam"},
        {"球阀", "旋塞阀", "止回阀", "夹管阀", "针型阀", "蝶阀", "闸阀", "泄压阀", "控制阀", "蒸汽疏水阀"});
    expectEnum<QALValveResultStatus>("QALValveResultStatus", {"idle", "normal", "unNormal"},
                                     {"未测试", "无泄漏", "有泄漏"});
    expectEnum<QALValveMediaType>("QALValveMediaType", {"gas", "liquid"}, {"气体", "液体"});
}

TEST(CommonType, UnitsWithLabelsAndMultiples)
{
    expectEnum<QALLeakQLeakRateUnitType>("QALLeakQLeakRateUnitType",
                                         {"milliliterPerSeconds", "literPerMinute", "literPerHour", "cfm", "ccm", "grh"},
                                         {"mL/s", "L/min", "L/h", "CFM", "CCM", "gr/h"});
    // Factors that convert to mL/s, the first unit. One L/min is 1000 / 60 = 16.67, one L/h is
    // 1000 / 3600 = 0.278 and one mL/min is 1 / 60 = 0.0167. EXPECT_EQ compares doubles exactly,
    // so a factor with fewer digits than the table would fail.
    const std::vector<double> leak{1.0, 16.666666666666668, 0.2777777777777778, 471.9475, 0.016666666666666666,
                                   0.0002777777777777778};
    for (auto v : qalEnumValues<QALLeakQLeakRateUnitType>())
        EXPECT_EQ(qalLeakRateFactor(v), leak[qalIndex(v)]);

    expectEnum<QALLeakQPressureUnitType>("QALLeakQPressureUnitType", {"kpa", "mpa", "psi", "bar"},
                                         {"kPa", "MPa", "PSI", "Bar"});
    // Pressure multiples are relative to kPa: 1 MPa is 1000 kPa and 1 bar is 100 kPa.
    EXPECT_EQ(qalMultiple(QALLeakQPressureUnitType::mpa), 1000.0);
    EXPECT_EQ(qalMultiple(QALLeakQPressureUnitType::psi), 6.894757294604437);
    EXPECT_EQ(qalMultiple(QALLeakQPressureUnitType::bar), 100.0);
    expectEnum<QALDistanceUnitType>("QALDistanceUnitType", {"m", "ft"}, {"m", "ft"});
    // Compared exactly, so the trailing digits matter: a plain 0.3048 would not pass.
    EXPECT_EQ(qalMultiple(QALDistanceUnitType::ft), 0.30480000000029017);
    expectEnum<QALScenarioSceneGasSpecificPowerUnitType>("QALScenarioSceneGasSpecificPowerUnitType",
                                                         {"min", "hour", "day"},
                                                         {"kW/(m³/min)", "kW/(m³/hour)", "kW/(m³/day)"});
    // Multiples here lead to kW/(m³/min). A flow of 1 m³/day is 1/1440 m³/min, so the same power
    // per unit of flow is 1440 times larger when expressed per minute.
    EXPECT_EQ(qalMultiple(QALScenarioSceneGasSpecificPowerUnitType::day), 1440.0);
    expectEnum<QALScenarioSceneGasWorkingHoursUnitType>("QALScenarioSceneGasWorkingHoursUnitType", {"year", "mouth"},
                                                        {"h/年", "h/月"});
    // Converts monthly hours to yearly ones: 160 h/月 becomes 160 * 12 = 1920 h/年.
    EXPECT_EQ(qalMultiple(QALScenarioSceneGasWorkingHoursUnitType::mouth), 12.0);
    expectEnum<QALScenarioSceneGasEnergyUnitType>("QALScenarioSceneGasEnergyUnitType", {"kWh"}, {"kWh"});
    expectEnum<QALVoltageUnitType>("QALVoltageUnitType", {"kV", "V"}, {"kV", "V"});
    EXPECT_EQ(qalMultiple(QALVoltageUnitType::kV), 1000.0);
    expectEnum<QALSpeedUnitType>("QALSpeedUnitType", {"rpm", "rps"}, {"rpm", "rps"});
    // Labels are the written-out unit names; the short symbols come from qalTempUnitSymbol and are
    // checked separately. Kelvin has no degree sign.
    expectEnum<QALScenarioIRTempUnitType>("QALScenarioIRTempUnitType", {"c", "f", "k"}, {"摄氏度", "华氏度", "开氏度"});
    EXPECT_EQ(qalTempUnitSymbol(QALScenarioIRTempUnitType::c), "°C");
    EXPECT_EQ(qalTempUnitSymbol(QALScenarioIRTempUnitType::f), "°F");
    EXPECT_EQ(qalTempUnitSymbol(QALScenarioIRTempUnitType::k), "K");
    // The label of none is a single space, not an empty string.
    expectEnum<QALVoiceUnitType>("QALVoiceUnitType", {"none", "dBSpl", "dB"}, {" ", "dBSpl", "dB"});
}

TEST(CommonType, GasesWithDefaults)
{
    expectEnum<QALScenarioSceneGasType>(
        "QALScenarioSceneGasType",
        {"air", "o2", "n2", "co2", "nh3", "h2", "he", "h2s", "cl2", "ar", "steam", "ch4", "so3", "vacuum"},
        {"Air", "O2", "N2", "CO2", "NH3", "H2", "He", "H2S", "CL2", "Ar", "Steam", "CH4", "SO3", "Vacuum"});
    // Expected figures for one gas. priceFigure is the value before division by 7.25, not the
    // price that qalGasTypeInfo returns.
    struct Row {
        double priceFigure, density, power;
    };
    // Rows follow the gas order in the name list above, from air to vacuum. Vacuum, the last row,
    // is the one with a specific power of 8 instead of 12.
    const std::vector<Row> rows{{0, 0.0012929, 12}, {0.68, 0.001429, 12},   {0.69, 0.0012506, 12},
                                {0.79, 0.001977, 12}, {1.9, 0.000771, 12},  {3.07, 0.0000899, 12},
                                {0.07, 0.0001785, 12}, {243.44, 0.001539, 12}, {12.79, 0.003214, 12},
                                {1.34, 0.0017837, 12}, {0.23, 0.000598, 12}, {1.5, 0.0007168, 12},
                                {52800, 0.00266, 12}, {0, 0, 8}};
    for (auto v : qalEnumValues<QALScenarioSceneGasType>()) {
        const Row& r = rows[qalIndex(v)];
        const QALGasTypeInfo& info = qalGasTypeInfo(v);
        // The division is repeated here and compared exactly, so the stored price must be the same
        // double that priceFigure / 7.25 produces. 7.25 is also the rmb rate expected in the
        // currency test.
        EXPECT_EQ(info.defaultPrice, r.priceFigure / 7.25) << qalIndex(v);
        EXPECT_EQ(info.density, r.density) << qalIndex(v);
        EXPECT_EQ(info.defaultSpecificPower, r.power) << qalIndex(v);
        // Vacuum keeps an energy cost of 1.0, while the other gases use 1 / 7.25, about 0.138.
        EXPECT_EQ(info.defaultEnergyCost, v == QALScenarioSceneGasType::vacuum ? 1.0 : 1 / 7.25) << qalIndex(v);
    }
    // A literal result for o2, 0.68 / 7.25, checks the stored price without going through the
    // formula used in the loop.
    EXPECT_EQ(qalGasTypeInfo(QALScenarioSceneGasType::o2).defaultPrice, 0.09379310344827586);
}

TEST(CommonType, CurrenciesWithCodesSymbolsAndRates)
{
    struct Row {
        const char *name, *code, *symbol;
        double rate;
    };
    // Rows are in enum order. Symbols are not unique: usd, cad, twd and aud share $, and rmb and
    // jpy share ¥, so only the code tells those apart. The gbp symbol is the full-width pound sign
    // U+FFE1, written as an escape because it is easily confused with the ordinary U+00A3.
    const std::vector<Row> rows{
        {"usd", "USD", "$", 1.0},       {"rmb", "CNY", "¥", 7.25},     {"jpy", "JPY", "¥", 157.08},
        {"cad", "CAD", "$", 1.37},      {"twd", "TWD", "$", 32.26},    {"inr", "INR", "₹", 83.27},
        {"rub", "RUB", "₽", 91.62},     {"eur", "EUR", "€", 0.92},     {"gbp", "GBP", "\uFFE1", 0.79},
        {"thb", "THB", "฿", 7.82},      {"sek", "SEK", "Kr", 10.62},   {"chf", "CHF", "Fr", 0.91},
        {"tryCurrency", "TRY", "₺", 32.26}, {"pln", "PLN", "Zł", 3.96}, {"zar", "ZAR", "R", 18.56},
        {"aud", "AUD", "$", 1.51},      {"idr", "IDR", "Rp", 16830.0}, {"npr", "NPR", "रू", 133.23},
        {"brl", "BRL", "R$", 5.44}};
    // Names are taken from the rows so that the enum check and the value loop use one table and
    // cannot drift apart.
    std::vector<const char*> names;
    for (const Row& r : rows)
        names.push_back(r.name);
    expectEnum<QALScenarioSceneGasCurrencyType>("QALScenarioSceneGasCurrencyType", names);
    const QList<double> rates = qalDefaultCurrencyRates();
    // Fatal because the loop and the checks after it index rates by enumerator. The npr check
    // needs its tolerance: 1.6 * 83.27 is 133.232, while the listed rate is 133.23.
    ASSERT_EQ(rates.size(), 19);
    for (auto v : qalEnumValues<QALScenarioSceneGasCurrencyType>()) {
        const Row& r = rows[qalIndex(v)];
        EXPECT_EQ(qalCurrencyCode(v), QString::fromUtf8(r.code));
        EXPECT_EQ(qalCurrencySymbol(v), QString::fromUtf8(r.symbol));
        EXPECT_EQ(rates[qalIndex(v)], r.rate);
    }
    // The Nepalese rupee is its own currency, not a second Indian rupee.
    EXPECT_NE(qalCurrencySymbol(QALScenarioSceneGasCurrencyType::npr),
              qalCurrencySymbol(QALScenarioSceneGasCurrencyType::inr));
    // Its rate follows the peg of 1.6 Indian rupees.
    EXPECT_NEAR(rates[qalIndex(QALScenarioSceneGasCurrencyType::npr)],
                1.6 * rates[qalIndex(QALScenarioSceneGasCurrencyType::inr)], 0.01);
}

TEST(CommonType, LanguagesWithCodesAndLocales)
{
    struct Row {
        const char *name, *display, *lang, *country, *registry, *locale;
    };
    // Language code alone does not identify a row: zh serves both Chinese variants and pt serves
    // both portuguese and brazilian. The name order matters as well, because rows are found by
    // enumerator index.
    const std::vector<Row> rows{
        {"useSystem", "跟随系统", "default", "default", "", "C"},
        {"chineseSimplified", "简体中文", "zh", "CN", "chinese", "zh_CN"},
        {"englishUS", "English(US)", "en", "US", "english", "en_US"},
        {"korean", "한국어", "ko", "KR", "korean", "ko_KR"},
        {"russia", "Русский", "ru", "RU", "russian", "ru_RU"},
        {"japanese", "日本語", "ja", "JP", "japanese", "ja_JP"},
        {"french", "Français", "fr", "FR", "french", "fr_FR"},
        {"italian", "Italiano", "it", "IT", "italian", "it_IT"},
        {"spanish", "Español", "es", "ES", "spanish", "es_ES"},
        {"portuguese", "Português", "pt", "PT", "portuguese", "pt_PT"},
        {"vietnamese", "Tiếng Việt", "vi", "VN", "vietnamese", "vi_VN"},
        {"traditionalChinese", "繁體中文", "zh", "Hant", "chinesetraditional", "zh_TW"},
        {"thai", "ภาษาไทย", "th", "TH", "thai", "th_TH"},
        {"german", "Deutsch", "de", "DE", "german", "de_DE"},
        {"brazilian", "Brasileiro", "pt", "BR", "brazilian", "pt_BR"},
        {"swedish", "Svenska", "sv", "SE", "swedish", "sv_SE"},
        {"hungarian", "Magyar", "hu", "HU", "hungarian", "hu_HU"},
        {"dutch", "Nederlands", "nl", "NL", "dutch", "nl_NL"},
        {"polish", "Polski", "pl", "PL", "polish", "pl_PL"},
        {"turkish", "Türkçe", "tr", "TR", "turkish", "tr_TR"},
        {"khmer", "ខ្មែរ", "km", "KH", "khmer", "km_KH"},
        {"bulgarian", "български", "bg", "BG", "bulgarian", "bg_BG"},
        {"romanian", "român", "ro", "RO", "romanian", "ro_RO"},
        {"czech", "čeština", "cs", "CZ", "czech", "cs_CZ"},
        {"macedonian", "Македонијан", "mk", "MK", "macedonian", "mk_MK"},
        {"norwegian", "Norsk", "no", "NO", "norwegian", "nb_NO"},
        {"danish", "Dansk", "da", "DK", "danish", "da_DK"}};
    std::vector<const char*> names;
    for (const Row& r : rows)
        names.push_back(r.name);
    expectEnum<QALLanguageType>("QALLanguageType", names);
    for (auto v : qalEnumValues<QALLanguageType>()) {
        const Row& r = rows[qalIndex(v)];
        // Adds the language name to failures, since the checks below run once per row.
        SCOPED_TRACE(r.name);
        EXPECT_EQ(qalLanguageDisplayName(v), QString::fromUtf8(r.display));
        EXPECT_EQ(qalLanguageCode(v), QString::fromUtf8(r.lang));
        EXPECT_EQ(qalCountryCode(v), QString::fromUtf8(r.country));
        EXPECT_EQ(qalRegistryCode(v), QString::fromUtf8(r.registry));
        // The lookup must return the very enumerator it started from, so registry codes have to be
        // unique across the languages, useSystem included.
        EXPECT_EQ(qalLanguageFromRegistryCode(QString::fromUtf8(r.registry)), v);
        // The locale name cannot be assembled from the language and country codes:
        // traditionalChinese has zh and Hant but expects zh_TW, and norwegian has no and NO but
        // expects nb_NO.
        EXPECT_EQ(qalLocaleName(v), QString::fromUtf8(r.locale));
        // useSystem is left out of the round trip because its locale is the neutral "C", which
        // names no particular language.
        if (v != QALLanguageType::useSystem) {
            EXPECT_EQ(qalLanguageFromLocale(qalLocale(v)), v);
        }
    }
    // An unknown code must give an empty result and not fall back to a default language.
    EXPECT_FALSE(qalLanguageFromRegistryCode("klingon"));

    const QList<QLocale> locales = toLocaleList();
    // One fewer than the 27 table rows, and the ends checked below are the rows right after
    // useSystem and at the bottom. The size check is fatal because first() and last() need a
    // non-empty list.
    ASSERT_EQ(locales.size(), 26);
    EXPECT_EQ(locales.first().name(), "zh_CN");
    EXPECT_EQ(locales.last().name(), "da_DK");
}

TEST(CommonType, LanguageFromSystemLocale)
{
    using L = QALLanguageType;
    // System locales need not match a table row exactly. An unlisted region falls back to its
    // language, so fr_CA gives french and pt_AO gives portuguese, while pt_BR has its own entry.
    // Chinese splits by region: zh_HK goes to traditional and zh_SG to simplified. Bokmål, Nynorsk
    // and plain no all map to norwegian, and Swahili, which has no entry, gives nullopt.
    const std::vector<std::pair<const char*, std::optional<L>>> cases{
        {"fr_CA", L::french},          {"pt_BR", L::brazilian},          {"pt_AO", L::portuguese},
        {"zh_TW", L::traditionalChinese}, {"zh_HK", L::traditionalChinese}, {"zh_SG", L::chineseSimplified},
        {"nb_NO", L::norwegian},       {"nn_NO", L::norwegian},          {"no", L::norwegian},
        {"en_GB", L::englishUS},       {"sw_KE", std::nullopt}};
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(qalLanguageFromLocale(QLocale(QString::fromLatin1(name))), expected) << name;
}

TEST(CommonType, ScreensReportAndImport)
{
    expectEnum<QALQdatFileImportErrorCode>(
        "QALQdatFileImportErrorCode",
        {"ok", "unknown", "repetitious", "formatError", "notFound", "decompressionFailed", "thumbnailNotFound",
         "cameraImgNotFound", "doaImgNotFound", "infoJsonNotFound", "doaDataNotFound", "wavNotFound",
         "cameraVideoNotFound", "imgDataExceeded", "videoDataExceeded", "screencapVideoNotFound",
         "workDiskSpaceNotEnough"},
        {"导入成功", "未知错误", "重复添加", "文件格式错误", "文件不存在", "解压失败", "缩略图未找到",
         "相机图片未找到", "云图图像未找到", "配置文件未找到", "算法数据文件未找到", "音频文件未找到",
         "相机视频未找到", "照片文件上限", "录像文件上限", "录屏视频未找到", "工作磁盘空间不足"});
    // Only the two limit errors carry a detail text, "100" for images and "50" for videos; the
    // other codes must return an empty string.
    for (auto v : qalEnumValues<QALQdatFileImportErrorCode>()) {
        const QString expected = v == QALQdatFileImportErrorCode::imgDataExceeded     ? "100"
                                 : v == QALQdatFileImportErrorCode::videoDataExceeded ? "50"
                                                                                      : "";
        EXPECT_EQ(qalImportErrorDetail(v), expected);
    }

    using F = QALImportedDataFilterType;
    expectEnum<F>("QALImportedDataFilterType",
                  {"all", "fileName", "testTime", "assertName", "assertId", "markDescription", "faultSite"},
                  {"全部", "文件名称", "测试时间", "资产名称", "资产ID", "标记说明", "故障点位置"});
    // List comparison depends on order: faultSite comes before markDescription here, the reverse
    // of the enum order, and the two asset filters are absent. The parentheses around the list are
    // required because the macro would otherwise split its arguments at the commas inside the
    // braces.
    EXPECT_EQ(qalImportedDataFilterV0Types(),
              (QList<F>{F::all, F::fileName, F::testTime, F::faultSite, F::markDescription}));
    // This set has the asset filters but no faultSite, and it follows enum order.
    EXPECT_EQ(qalImportedDataFilterV1Types(),
              (QList<F>{F::all, F::fileName, F::testTime, F::assertName, F::assertId, F::markDescription}));

    expectEnum<QALReportTabType>("QALReportTabType", {"report"}, {"报告"});
    expectEnum<QALDisplayType>("QALDisplayType", {"none", "infrared", "valve"});
    expectEnum<QALUvcPointAlignment>("QALUvcPointAlignment",
                                     {"topCenter", "topLeft", "topRight", "bottomCenter", "bottomLeft", "bottomRight"});
    expectEnum<QALAreaCursorType>("QALAreaCursorType", {"basic", "left", "right", "top", "bottom", "topLeft",
                                                        "bottomRight", "topRight", "bottomLeft", "inner"});
    // The cursor shows the drag direction: a left edge moves horizontally, and the top right
    // corner moves along the diagonal that joins it to the bottom left.
    EXPECT_EQ(qalCursorShape(QALAreaCursorType::left), Qt::SizeHorCursor);
    EXPECT_EQ(qalCursorShape(QALAreaCursorType::topRight), Qt::SizeBDiagCursor);
    expectEnum<QALSpCursorType>("QALSpCursorType", {"basic", "inner"});
    EXPECT_EQ(qalCursorShape(QALSpCursorType::inner), Qt::SizeAllCursor);
    // auto is a C++ keyword, so the enumerator itself must be spelled differently in code; the
    // string name still has to be "auto".
    expectEnum<QALSpUserPosition>("QALSpUserPosition", {"auto", "top", "bottom", "left", "right"});
    // The text prefix differs from the C++ type name, so the expected full text is
    // "_SettingEnumType.system".
    expectEnum<QALSettingEnumType>("_SettingEnumType", {"system", "unit", "gas", "currency"},
                                   {"系统&报告", "全局单位", "气体参数", "货币汇率"});
    // Shares its prefix with the enum above, so "_SettingEnumType.unit" is the text for both types
    // and does not reveal which one it came from.
    expectEnum<QALSettingEnumTypeV0>("_SettingEnumType", {"system", "unit"}, {"系统&报告", "全局单位"});
    expectEnum<LogoType>("LogoType", {"empty", "file", "asset"});
    expectEnum<QALGestureType>("_GestureType", {"pan", "scale"});
}
