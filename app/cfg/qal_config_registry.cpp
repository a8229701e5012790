// Persistence of the settings: the start-up load and the watchers that write
// every change back at once.

#include "cfg/qal_config_registry.h"

#include "cfg/qal_config.h"
#include "utils/qal_json.h"
#include "utils/qal_language.h"
#include "utils/qal_language_type.h"
#include "utils/qal_logger.h"
#include "utils/registry/qal_windows_registry.h"

#include <QLocale>
#include <QStringList>
#include <QVector>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace {

// ---- Text forms for log lines --------------------------------------------

QString textForm(const QString& v) { return v; }
// These two words are exactly the ones asBool accepts, and storedForm reuses them, so changing
// them here also changes what the registry holds and what can be read back.
QString textForm(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
QString textForm(double v) { return qalDoubleText(v); }
template <QALEnum E>
QString textForm(E v)
{
    return qalEnumText(v);
}
// The bracketed form, such as "[1.0, 7.25]", is for log lines. The registry gets the form without
// brackets from qalCurrencyListText, which loadCurrencyList can split again.
QString textForm(const QList<double>& v)
{
    QStringList parts;
    for (double d : v)
        parts << qalDoubleText(d);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}
QString textForm(const QList<QALGasConfig>& v) { return qalGasConfigListText(v); }

// ---- Stored forms -------------------------------------------------------

QString storedForm(const QString& v) { return v; }
QString storedForm(bool v) { return textForm(v); }
QString storedForm(double v) { return qalDoubleText(v); }
// Enumerations are stored by position, so reordering the enumerators, or inserting one before the
// end, changes the meaning of values already in a user's registry. The readers in loadFromRegistry
// turn the index back with qalEnumFromIndex.
template <QALEnum E>
QString storedForm(E v)
{
    return QString::number(qalIndex(v));
}
// This plain overload wins over the template above, so the language is stored by its code and not
// by its index. qalLanguageFromRegistryCode reads the code back in loadFromRegistry.
QString storedForm(QALLanguageType v) { return qalRegistryCode(v); }
QString storedForm(const QList<double>& v) { return qalCurrencyListText(v); }
QString storedForm(const QList<QALGasConfig>& v) { return qalGasConfigListJson(v); }

// ---- Loading ------------------------------------------------------------

void useDefault(const QString& current) { QALLoggerManager::debug(QStringLiteral("使用默认值 ") + current); }

// The log line reads the member back after set(), so it shows the value now in force. Secrets must
// not pass through here, because the value is written out in full.
template <typename T>
void useStored(Observable<T>& member, const char* memberName, const T& value)
{
    member.set(value);
    QALLoggerManager::info(QStringLiteral("使用用户配置 %1=%2").arg(QLatin1String(memberName), textForm(member.get())));
}

// Reads one value: absent, or a text that `parse` refuses, keeps the default.
template <typename T, typename Parse>
void load(Observable<T>& member, const char* memberName, const char* valueName, Parse parse)
{
    const std::optional<QString> text = QALWindowsRegistry::readRegistryString(QLatin1String(valueName));
    std::optional<T> value;
    if (text)
        value = parse(*text);
    // The member is left untouched on this path, so no watcher is notified; the log shows the
    // value it already had.
    if (!value) {
        useDefault(textForm(member.get()));
        return;
    }
    useStored(member, memberName, *value);
}

// Every text is accepted, also an empty one, so a header the user has cleared stays empty and does
// not return to the default.
std::optional<QString> asText(const QString& text) { return text; }

// The match is exact and case-sensitive: "True" or "1" gives nothing, and load() then keeps the
// default.
std::optional<bool> asBool(const QString& text)
{
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

// A decimal number accepted by `valid`. A number it refuses (or nan, inf)
// falls back to the default with a warning; a text that is no number at all
// is left to the caller's "default" path.
std::function<std::optional<double>(const QString&)> asNumber(const char* memberName, double fallback,
                                                              bool (*valid)(double))
{
    // The lambda keeps the bare memberName pointer, so callers must pass a text that outlives it,
    // such as a string literal. The fallback is copied when asNumber is called, before load() sets
    // the member.
    return [memberName, fallback, valid](const QString& text) -> std::optional<double> {
        const std::optional<double> number = qalParseStrictDouble(text);
        if (number && valid(*number))
            return number;
        bool isNumber = false; // also nan and inf
        (void)QLocale::c().toDouble(text.trimmed(), &isNumber);
        // Two kinds of refusal part here. For "abc" both parsers fail, so nothing is returned and
        // load() keeps the default. For "nan", or a negative logo scale that parsed but failed
        // `valid`, the code goes on to the warning and returns the fallback, which load() then
        // treats as a user value.
        if (!number && !isNumber)
            return std::nullopt;
        QALLoggerManager::warning(QStringLiteral("无效的用户配置 %1=%2，使用默认值 %3")
                                      .arg(QLatin1String(memberName), text, qalDoubleText(fallback)));
        return fallback;
    };
}

bool anyNumber(double) { return true; }
// The finite test is needed because infinity is also greater than 0; nan would already fail the
// comparison.
bool positive(double v) { return std::isfinite(v) && v > 0.0; }
// Differs from positive() only in letting 0 through, which workHour accepts and logoScale does
// not.
bool notNegative(double v) { return std::isfinite(v) && v >= 0.0; }

// An enumeration stored as its index: no whole number keeps the default, an
// index out of range gives `fallback`.
template <QALEnum E>
std::function<std::optional<E>(const QString&)> asIndex(E fallback)
{
    // An index past the last enumerator yields `fallback` as a real result, so load() sets it and
    // logs it as a user value. Only a text that is no whole number leaves the member as it was.
    return [fallback](const QString& text) -> std::optional<E> {
        const auto i = qalParseStrictInt(text);
        if (!i)
            return std::nullopt;
        return qalEnumFromIndex<E>(*i, fallback);
    };
}

// The list is taken whole or not at all: one bad rate, or a wrong number of rates, brings back all
// the default rates. A missing registry value leaves the member alone.
void loadCurrencyList()
{
    const std::optional<QString> text = QALWindowsRegistry::readRegistryString(QStringLiteral("CurrencyList"));
    auto& member = QALConfig::currencyList();
    if (!text) {
        useDefault(textForm(member.get()));
        return;
    }
    QList<double> rates;
    bool ok = true;
    // split() keeps empty parts, so a doubled or trailing comma hands an empty text to the parser
    // and is not silently skipped.
    for (const QString& part : text->split(QLatin1Char(','))) {
        const auto rate = qalParseStrictDouble(part);
        // A rate of 0 would turn every amount into an infinite one.
        if (!rate || !positive(*rate)) {
            ok = false;
            break;
        }
        rates << *rate;
    }
    // Rates are looked up by currency index, so there must be one for each currency. A shorter or
    // longer list could pair a rate with the wrong currency.
    if (ok && rates.size() == qalEnumCount<QALScenarioSceneGasCurrencyType>()) {
        useStored(member, "currencyList", rates);
        return;
    }
    member.set(qalDefaultCurrencyRates());
    QALLoggerManager::warning(QStringLiteral("使用默认货币列表 ") + textForm(member.get()));
}

// There are four outcomes: no stored value keeps the member, a full list is used as it is, an
// incomplete or duplicated one is merged over the defaults, and one that cannot be decoded is
// replaced by the defaults.
void loadGasConfigList()
{
    const std::optional<QString> text = QALWindowsRegistry::readRegistryString(QStringLiteral("GasConfigList"));
    auto& member = QALConfig::gasConfigList();
    if (!text) {
        useDefault(textForm(member.get()));
        return;
    }
    constexpr int gasCount = qalEnumCount<QALScenarioSceneGasType>();
    // Parse errors and the two throws below end in the same catch, so each kind of unreadable text
    // is handled in one place. The member is not set until decoding has succeeded.
    try {
        const QALJson doc = QALJson::parse(text->toStdString());
        if (!doc.is_array())
            throw std::runtime_error("not a JSON array");
        QList<QALGasConfig> decoded;
        for (const QALJson& element : doc) {
            // A single entry that fromJson refuses discards the whole list, also the entries
            // decoded before it.
            const auto entry = QALGasConfig::fromJson(element);
            if (!entry)
                throw std::runtime_error("not a gas setting: " + element.dump());
            decoded << *entry;
        }

        // Entries go to the place of their gas type, whatever their stored
        // order; types that are missing keep their defaults.
        QList<QALGasConfig> merged = QALGasConfig::defaults();
        // One flag per gas type, by type index. It tells a missing type from one whose stored
        // values happen to equal the defaults.
        QVector<bool> seen(gasCount, false);
        for (const QALGasConfig& entry : decoded) {
            // When a type occurs twice, the later entry wins. An entry with an unknown type index
            // arrives from fromJson as air, so it lands in the place of air too. The index fits
            // because defaults() holds one entry per type.
            merged[qalIndex(entry.type)] = entry;
            seen[qalIndex(entry.type)] = true;
        }
        const bool complete = !seen.contains(false);
        // The count alone does not prove completeness. With three gas types and stored types 0, 0
        // and 2, the size matches but the flag of type 1 is still false, so the list is merged and
        // reported as duplicated or missing.
        if (decoded.size() == gasCount && complete) {
            useStored(member, "gasConfigList", merged);
            return;
        }
        if (decoded.size() != gasCount)
            QALLoggerManager::warning(
                QStringLiteral("注册表中的气体配置数量(%1)与当前气体类型数量(%2)不匹配，进行合并处理")
                    .arg(decoded.size())
                    .arg(gasCount));
        else
            QALLoggerManager::warning(QStringLiteral("注册表中的气体配置类型重复或缺失，进行合并处理"));
        // The load itself does not write the merged list back to the registry; that is left to the
        // watcher of this member.
        member.set(merged);
        QALLoggerManager::info(QStringLiteral("合并后的气体配置 gasConfigList=") + textForm(member.get()));
    } catch (const std::exception&) {
        member.set(QALGasConfig::defaults());
        QALLoggerManager::warning(QStringLiteral("转换失败，使用默认值 ") + textForm(member.get()));
    }
}

// ---- Watchers -------------------------------------------------------------

std::vector<QALSubscription>& watchers()
{
    // The subscriptions are held here so that the watchers stay active after registerWorker()
    // returns; clearing the list removes them.
    static std::vector<QALSubscription> list;
    return list;
}

// Adds a watcher that stores and logs each change. A null valueName means the setting is logged
// but not stored. Both names are captured as bare pointers, so they must be string literals or
// live as long as the watcher.
template <typename T>
void writeBack(Observable<T>& member, const char* memberName, const char* valueName, bool editsReport = false)
{
    watchers().push_back(member.watch([memberName, valueName, editsReport](const T& value) {
        // Set before the log line is built, so that the flag printed at its end is already the new
        // one.
        if (editsReport)
            QALConfig::reportEditedFlag().set(true);
        if (valueName)
            QALWindowsRegistry::writeToRegistry(storedForm(value), QLatin1String(valueName));
        QString line = QStringLiteral("%1 发生改变，值为 %2").arg(QLatin1String(memberName), textForm(value));
        if (editsReport)
            line += QStringLiteral("  reportEditedFlag=") + textForm(QALConfig::reportEditedFlag().get());
        QALLoggerManager::debug(line);
    }));
}

// The device password is read and written without its value in any log line.
void loadSecret(Observable<QString>& member, const char* valueName)
{
    // Does not use load() or useStored(), since both put the value in the log. A missing value
    // leaves the member unchanged.
    if (const std::optional<QString> text = QALWindowsRegistry::readRegistryString(QLatin1String(valueName)))
        member.set(*text);
}

void writeBackSecret(Observable<QString>& member, const char* memberName, const char* valueName)
{
    watchers().push_back(member.watch([memberName, valueName](const QString& value) {
        bool stored = false;
        // An exception from the backend counts as a failed write: `stored` stays false, the error
        // line is logged, and the exception does not reach the code that changed the password.
        try {
            stored = QALWindowsRegistry::backend().write(value, QLatin1String(valueName));
        } catch (const std::exception&) {
        }
        // Both messages carry only a name, never `value`; keep it so when editing them.
        if (stored)
            QALLoggerManager::debug(QStringLiteral("%1 发生改变").arg(QLatin1String(memberName)));
        else
            QALLoggerManager::error(QStringLiteral("写入注册表值失败: ") + QLatin1String(valueName));
    }));
}

} // namespace

// The order is that of the currency indexes and the separator is the comma on which
// loadCurrencyList splits, so both sides must change together.
QString qalCurrencyListText(const QList<double>& rates)
{
    QStringList parts;
    for (double d : rates)
        parts << qalDoubleText(d);
    return parts.join(QLatin1Char(','));
}

// The registry and the log share one text form, so a change to qalGasConfigListText also changes
// what is stored and later parsed by loadGasConfigList.
QString qalGasConfigListJson(const QList<QALGasConfig>& list) { return qalGasConfigListText(list); }

void qalUnregisterSettingWatchers() { watchers().clear(); }

// Meant to run before registerWorker(). With the watchers already in place, each value that
// differs from the current one would be written straight back, and loading a report field such as
// the title would set reportEditedFlag again after it is cleared here.
void QALConfig::loadFromRegistry()
{
    reportEditedFlag().set(false);

    const std::optional<QString> languageStr = QALWindowsRegistry::readRegistryString(QStringLiteral("Language"));
    QALLoggerManager::debug(QStringLiteral("    languageStr=") + languageStr.value_or(QStringLiteral("null")));
    // A stored code that is not recognised selects useSystem, whereas a missing value keeps the
    // current language. runningLanguageType is not touched here; the language watcher sets it.
    if (languageStr)
        useStored(language(), "language",
                  qalLanguageFromRegistryCode(*languageStr).value_or(QALLanguageType::useSystem));
    else
        useDefault(textForm(language().get()));

    load(pageHeader(), "pageHeader", "PageHeader", asText);
    load(pageFooter(), "pageFooter", "PageFooter", asText);
    load(logoSwitch(), "logoSwitch", "LogoSwitch", asBool);
    load(homePageLogoPath(), "homePageLogoPath", "HomePageLogoPath", asText);
    // The fallback is the value the member holds before loading, that is, its default at start-up.
    // A stored 0 or negative scale gives this value and a warning.
    load(logoScale(), "logoScale", "LogoScale", asNumber("logoScale", logoScale().get(), positive));
    load(reportTitle(), "reportTitle", "ReportTitle", asText);
    load(companyName(), "companyName", "CompanyName", asText);
    load(testerName(), "testerName", "TesterName", asText);
    load(suggestion(), "suggestion", "Suggestion", asText);
    load(workHour(), "workHour", "WorkHour", asNumber("workHour", workHour().get(), notNegative));
    load(networkLocalPath(), "networkLocalPath", "NetworkLocalPath", asText);
    load(workdirPath(), "workdirPath", "WorkdirPath", asText);
    // This parser always returns a currency, so once a value exists the default is never kept:
    // "abc" is read as index 1, and an index out of range becomes rmb.
    load(currency(), "currency", "Currency", [](const QString& text) -> std::optional<QALScenarioSceneGasCurrencyType> {
        // A text that is no whole number counts as index 1.
        return qalEnumFromIndex(qalParseStrictInt(text).value_or(1), QALScenarioSceneGasCurrencyType::rmb);
    });
    // The label below depends on the currency just loaded, so it must be set after that load.
    loadCurrencyList();
    // The first-generation label has no value of its own: it names the saved currency.
    currencyLabel().set(qalCurrencyCode(currency().get()) + QLatin1Char(' ') + qalCurrencySymbol(currency().get()));
    load(gasCo2Coefficient(), "gasCo2Coefficient", "GasCo2Coefficient",
         asNumber("gasCo2Coefficient", gasCo2Coefficient().get(), anyNumber));
    // The -1 is no valid index, so a text that is no whole number and an index out of range both
    // end as air.
    load(gasType(), "gasType", "GasType", [](const QString& text) -> std::optional<QALScenarioSceneGasType> {
        return qalEnumFromIndex(qalParseStrictInt(text).value_or(-1), QALScenarioSceneGasType::air);
    });
    loadGasConfigList();
    // For these units the argument is used only for an index out of range; a missing or
    // non-numeric value keeps the member's own default.
    load(distanceUnit(), "distanceUnit", "DistanceUnit", asIndex(QALDistanceUnitType::m));
    load(gasPressureUnit(), "gasPressureUnit", "GasPressureUnit", asIndex(QALLeakQPressureUnitType::kpa));
    load(gasSpecificPowerUnit(), "gasSpecificPowerUnit", "GasSpecificPowerUnit",
         asIndex(QALScenarioSceneGasSpecificPowerUnitType::min));
    load(gasWorkingHoursUnit(), "gasWorkingHoursUnit", "GasWorkingHoursUnit",
         asIndex(QALScenarioSceneGasWorkingHoursUnitType::year));
    load(temperatureUnit(), "temperatureUnit", "TemperatureUnit", asIndex(QALScenarioIRTempUnitType::c));
    load(gasLeakageUnit(), "gasLeakageUnit", "GasLeakageUnit",
         asIndex(QALLeakQLeakRateUnitType::milliliterPerSeconds));
    loadSecret(devicePassword(), "DevicePassword");
}

void QALConfig::registerWorker()
{
    // Registered once; a second call replaces the first set.
    qalUnregisterSettingWatchers();

    // Language has its own watcher because a change must also switch the running language. The
    // registry gets the user's choice, while runningLanguageType gets what languageChanged()
    // returns for it.
    watchers().push_back(language().watch([](const QALLanguageType& value) {
        QALWindowsRegistry::writeToRegistry(storedForm(value), QStringLiteral("Language"));
        runningLanguageType().set(QALLanguages::languageChanged(value));
    }));
    // Without the last argument a change is stored but does not mark the report as edited; the
    // entries with `true` do both.
    writeBack(pageHeader(), "pageHeader", "PageHeader");
    writeBack(pageFooter(), "pageFooter", "PageFooter");
    writeBack(logoSwitch(), "logoSwitch", "LogoSwitch", true);
    writeBack(homePageLogoPath(), "homePageLogoPath", "HomePageLogoPath", true);
    writeBack(logoScale(), "logoScale", "LogoScale", true);
    writeBack(reportTitle(), "reportTitle", "ReportTitle", true);
    writeBack(reportDateStr(), "reportDateStr", nullptr, true); // never stored
    writeBack(companyName(), "companyName", "CompanyName", true);
    writeBack(testerName(), "testerName", "TesterName", true);
    writeBack(suggestion(), "suggestion", "Suggestion", true);
    writeBack(workHour(), "workHour", "WorkHour");
    writeBack(networkLocalPath(), "networkLocalPath", "NetworkLocalPath");
    writeBack(workdirPath(), "workdirPath", "WorkdirPath");
    writeBack(currency(), "currency", "Currency");
    writeBack(currencyList(), "currencyList", "CurrencyList");
    writeBack(gasType(), "gasType", "GasType");
    writeBack(gasConfigList(), "gasConfigList", "GasConfigList");
    writeBack(gasCo2Coefficient(), "gasCo2Coefficient", "GasCo2Coefficient");
    writeBack(distanceUnit(), "distanceUnit", "DistanceUnit");
    writeBack(gasPressureUnit(), "gasPressureUnit", "GasPressureUnit");
    writeBack(gasSpecificPowerUnit(), "gasSpecificPowerUnit", "GasSpecificPowerUnit");
    writeBack(gasWorkingHoursUnit(), "gasWorkingHoursUnit", "GasWorkingHoursUnit");
    writeBack(temperatureUnit(), "temperatureUnit", "TemperatureUnit");
    writeBack(gasLeakageUnit(), "gasLeakageUnit", "GasLeakageUnit");
    // Must not be changed to writeBack(), whose log line contains the value.
    writeBackSecret(devicePassword(), "devicePassword", "DevicePassword");
}
