#include "pages/homepage/setting/qal_user_setting_state.h"

#include "cfg/qal_config.h"
#include "cfg/qal_scenario_type_convert.h"
#include "data/qal_data_controller.h"
#include "data/qal_data_controller_v0.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "utils/qal_constant.h"
#include "utils/qal_language_type.h"
#include "utils/qal_logger.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <vector>

namespace {

template <class E>
E valueOf(int index, E fallback)
{
    return qalEnumFromIndex<E>(index, fallback);
}

using Hours = QALScenarioSceneGasWorkingHoursUnitType;

} // namespace

QALUserSettingState QALUserSettingState::fromConfig()
{
    QALUserSettingState s;
    s.language = qalIndex(QALConfig::language().get());
    s.logoSwitch = QALConfig::logoSwitch().get();
    s.pageHeader = QALConfig::pageHeader().get();
    s.pageFooter = QALConfig::pageFooter().get();
    s.workdirAtOpening = QALConfig::workdirPath().get();
    s.chosenWorkdir = s.workdirAtOpening;
    s.distanceUnit = qalIndex(QALConfig::distanceUnit().get());
    s.gasPressureUnit = qalIndex(QALConfig::gasPressureUnit().get());
    s.gasLeakageUnit = qalIndex(QALConfig::gasLeakageUnit().get());
    s.temperatureUnit = qalIndex(QALConfig::temperatureUnit().get());
    s.workHour = QALConfig::workHour().get();
    s.workingHoursUnit = qalIndex(QALConfig::gasWorkingHoursUnit().get());
    s.gasType = QALConfig::gasType().get();
    s.gasConfigList = QALConfig::gasConfigList().get();
    s.specificPowerUnit = qalIndex(QALConfig::gasSpecificPowerUnit().get());
    s.currency = qalIndex(QALConfig::currency().get());
    s.currencyList = QALConfig::currencyList().get();
    s.co2Coefficient = QALConfig::gasCo2Coefficient().get();
    return s;
}

QALLanguageType QALUserSettingState::languageValue() const
{
    return valueOf(language, QALLanguageType::chineseSimplified);
}

QALScenarioSceneGasCurrencyType QALUserSettingState::currencyValue() const
{
    return valueOf(currency, QALScenarioSceneGasCurrencyType::usd);
}

QALDistanceUnitType QALUserSettingState::distanceUnitValue() const
{
    return valueOf(distanceUnit, QALDistanceUnitType::m);
}

QALLeakQPressureUnitType QALUserSettingState::gasPressureUnitValue() const
{
    return valueOf(gasPressureUnit, QALLeakQPressureUnitType::kpa);
}

QALLeakQLeakRateUnitType QALUserSettingState::gasLeakageUnitValue() const
{
    return valueOf(gasLeakageUnit, QALLeakQLeakRateUnitType::milliliterPerSeconds);
}

QALScenarioIRTempUnitType QALUserSettingState::temperatureUnitValue() const
{
    return valueOf(temperatureUnit, QALScenarioIRTempUnitType::c);
}

QALScenarioSceneGasWorkingHoursUnitType QALUserSettingState::workingHoursUnitValue() const
{
    return valueOf(workingHoursUnit, Hours::year);
}

QALScenarioSceneGasSpecificPowerUnitType QALUserSettingState::specificPowerUnitValue() const
{
    return valueOf(specificPowerUnit, QALScenarioSceneGasSpecificPowerUnitType::min);
}

QALGasConfig& QALUserSettingState::gasConfig(QALScenarioSceneGasType gas)
{
    for (QALGasConfig& c : gasConfigList)
        if (c.type == gas)
            return c;
    QALGasConfig c = QALGasConfig::defaultFor(gas);
    c.gasCo2Coefficient = qalDefaultGasCo2Coefficient;
    gasConfigList.append(c);
    return gasConfigList.last();
}

const QALGasConfig* QALUserSettingState::findGasConfig(QALScenarioSceneGasType gas) const
{
    for (const QALGasConfig& c : gasConfigList)
        if (c.type == gas)
            return &c;
    return nullptr;
}

void QALUserSettingState::completeRates()
{
    const QList<double> defaults = qalDefaultCurrencyRates();
    for (int i = int(currencyList.size()); i < defaults.size(); ++i)
        currencyList.append(defaults.at(i));
    // Every amount is divided by a rate: a stored rate that is not above 0
    // (a damaged registry value) would show inf, so it reads as the default.
    for (int i = 0; i < currencyList.size() && i < defaults.size(); ++i)
        if (!(currencyList.at(i) > 0.0) || !std::isfinite(currencyList.at(i)))
            currencyList[i] = defaults.at(i);
    // Rates count units per USD: a USD rate other than 1 is taken out of every
    // rate, which keeps each conversion as it was.
    const double base = currencyList.value(0, 1.0);
    if (base != 1.0) {
        for (double& r : currencyList)
            r /= base;
    }
}

double QALUserSettingState::moneyShown(double usd) const
{
    return QALScenarioTypeConvert::displaySet(qalIndex(currencyValue()), usd, currencyList);
}

double QALUserSettingState::moneyStored(double shown) const
{
    return QALScenarioTypeConvert::tranSet(qalIndex(currencyValue()), shown, currencyList);
}

QString QALUserSettingState::workHourText() const
{
    const double shown = QALScenarioTypeConvert::multipleConvert(Hours::year, workingHoursUnitValue(), workHour);
    return QString::number(shown, 'f', 2);
}

bool QALUserSettingState::takeWorkHour(const QString& text)
{
    const std::optional<double> value = QALUserSettingModel::parseNumber(text);
    if (!value)
        return false;
    const double perYear = QALScenarioTypeConvert::multipleConvert(workingHoursUnitValue(), Hours::year, *value);
    // A small tolerance lets 732 h per month stand for a leap year's 8784.
    if (perYear < 0.0 || perYear > QALUserSettingModel::kMaxWorkHoursPerYear + 1e-9)
        return false;
    workHour = perYear;
    return true;
}

double QALUserSettingState::pendingRate() const
{
    const int i = qalIndex(currencyValue());
    return i < currencyList.size() ? currencyList.at(i) : qalDefaultCurrencyRates().value(i, 1.0);
}

bool QALUserSettingState::takeRate(const QString& text)
{
    const int i = qalIndex(currencyValue());
    if (i == 0)
        return false;
    const std::optional<double> value = QALUserSettingModel::parseNumber(text);
    if (!value || !(*value > 0.0))
        return false;
    completeRates();
    currencyList[i] = *value;
    return true;
}

std::optional<double> QALUserSettingModel::parseNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString QALUserSettingModel::rateText(double rate)
{
    return QString::number(rate, 'g', 8);
}

QString QALUserSettingModel::currencyText(int index)
{
    const auto c = qalEnumFromIndex<QALScenarioSceneGasCurrencyType>(index, QALScenarioSceneGasCurrencyType::usd);
    return qalCurrencyCode(c) + QLatin1Char(' ') + qalCurrencySymbol(c);
}

QStringList QALUserSettingModel::currencyTexts()
{
    QStringList out;
    for (int i = 0; i < qalEnumCount<QALScenarioSceneGasCurrencyType>(); ++i)
        out << currencyText(i);
    return out;
}

namespace {

using State = QALUserSettingState;

// How values are shown (the currency and the units): each is stored in the
// settings on every save, and written into a record only when the save
// changed it. `now` holds the rates as stored, completed.
struct ShownSetting {
    void (*store)(const State& now);
    bool (*changed)(const State& now, const State& was);
    void (*show)(QALDataImageV1& record, const State& now);
};

template <auto value, auto setting, auto field>
ShownSetting shownUnit()
{
    return {[](const State& now) { setting().set((now.*value)()); },
            [](const State& now, const State& was) { return (now.*value)() != (was.*value)(); },
            [](QALDataImageV1& record, const State& now) { (record.*field).set((now.*value)()); }};
}

const ShownSetting kShownSettings[] = {
    {[](const State& now) {
         QALConfig::currency().set(now.currencyValue());
         QALConfig::currencyList().set(now.currencyList);
     },
     [](const State& now, const State& was) {
         return now.currencyValue() != was.currencyValue() || now.currencyList != was.currencyList;
     },
     [](QALDataImageV1& record, const State& now) {
         record.currency.set(now.currencyValue());
         record.currencyList.set(now.currencyList);
     }},
    shownUnit<&State::distanceUnitValue, &QALConfig::distanceUnit, &QALDataImageV1::distanceUnit>(),
    shownUnit<&State::gasPressureUnitValue, &QALConfig::gasPressureUnit, &QALDataImageV1::gasPressureUnit>(),
    shownUnit<&State::gasLeakageUnitValue, &QALConfig::gasLeakageUnit, &QALDataImageV1::gasLeakageUnit>(),
    shownUnit<&State::temperatureUnitValue, &QALConfig::temperatureUnit, &QALDataImageV1::uvcTempUnit>(),
    shownUnit<&State::workingHoursUnitValue, &QALConfig::gasWorkingHoursUnit, &QALDataImageV1::gasWorkingHoursUnit>(),
    shownUnit<&State::specificPowerUnitValue, &QALConfig::gasSpecificPowerUnit,
              &QALDataImageV1::gasSpecificPowerUnit>(),
};

// The pending settings as a save stores them: the rates completed.
State storedForm(const State& s)
{
    State stored = s;
    stored.completeRates();
    return stored;
}

void writeCommonSettings(const State& stored)
{
    QALConfig::language().set(stored.languageValue());
    QALConfig::logoSwitch().set(stored.logoSwitch);
    QALConfig::pageHeader().set(stored.pageHeader);
    QALConfig::pageFooter().set(stored.pageFooter);
    for (const ShownSetting& setting : kShownSettings)
        setting.store(stored);
}

} // namespace

void QALUserSettingModel::apply(const QALUserSettingState& pending, QALDataController* controller)
{
    // A record takes only what the user changed in this save: a look at the
    // settings, or a change that does not apply to it, leaves its files as
    // the camera wrote them.
    State was = State::fromConfig();
    const State s = storedForm(pending);
    writeCommonSettings(s);
    QALConfig::gasType().set(s.gasType);
    QALConfig::gasConfigList().set(s.gasConfigList);
    QALConfig::workHour().set(s.workHour);
    QALConfig::workdirPath().set(s.chosenWorkdir);
    if (!controller)
        return;
    std::vector<const ShownSetting*> shownChanged;
    for (const ShownSetting& setting : kShownSettings)
        if (setting.changed(s, was))
            shownChanged.push_back(&setting);
    const bool hoursChanged = s.workHour != was.workHour;
    // Looked up by type: entries appended for missing gases stand at the end.
    const QALGasConfig* gas = s.findGasConfig(s.gasType);
    // A gas the stored list lacks stood at the defaults the dialog shows.
    const bool gasChanged = gas && !(*gas == was.gasConfig(s.gasType));
    for (const auto& record : controller->importedDataMap.get().records()) {
        if (!record)
            continue;
        {
            // Units and the currency are how values are shown, not values:
            // they follow the settings without marking.
            const QALDerivedWrites shown = record->derivedWrites();
            for (const ShownSetting* setting : shownChanged)
                setting->show(*record, s);
        }
        // "Apply to all" retypes every record, as the user asked.
        const bool retyped = s.applyGasTypeToAll && record->gasType.get() != s.gasType;
        if (s.applyGasTypeToAll)
            record->gasType.set(s.gasType);
        // The gas values are values of a gas measurement: a changed one is
        // an edit of every gas measurement it applies to.
        if (record->scenarioMode.get() != QALScenarioSceneModeType::gas)
            continue;
        if (gas && (gasChanged || retyped) && record->gasType.get() == s.gasType) {
            record->gasSpecificPower.set(gas->gasSpecificPower);
            record->gasEnergyCost.set(gas->gasEnergyCost);
            record->gasCo2Coefficient.set(gas->gasCo2Coefficient);
            record->gasPrice.set(gas->gasPrice);
        }
        if (hoursChanged)
            record->gasWorkingHours.set(s.workHour);
    }
}

void QALUserSettingModel::applyV0(const QALUserSettingState& s, QALDataControllerV0* controller)
{
    writeCommonSettings(storedForm(s));
    QALConfig::workHour().set(s.workHour);
    QALConfig::gasCo2Coefficient().set(s.co2Coefficient);
    QALConfig::workdirPath().set(s.chosenWorkdir);
    // The label of the chosen currency; a record's amounts keep theirs.
    QALConfig::currencyLabel().set(currencyText(s.currency));
    QALLoggerManager::info(QStringLiteral("气体 CO2系数: ") + QString::number(QALConfig::gasCo2Coefficient().get()));
    if (!controller)
        return;
    // A record keeps its camera's currency: its amounts are stored in it
    // and are never converted, so the chosen label is not theirs. Only the
    // CO2 coefficient reaches the records.
    for (const auto& record : controller->importedDataMap.get().records()) {
        if (record && record->scenarioMode.get() == QALScenarioSceneModeType::gas)
            record->recalculateCost();
    }
}

bool QALUserSettingModel::sameDirectory(const QString& a, const QString& b)
{
    auto canonical = [](const QString& path) {
        if (path.isEmpty())
            return QString();
        const QFileInfo info(path);
        const QString c = info.canonicalFilePath();
        return c.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : c;
    };
    return canonical(a) == canonical(b);
}

QString QALUserSettingModel::workSubfolderName() { return QStringLiteral("TarvikWork"); }

std::optional<QString> QALUserSettingModel::resolveWorkdir(const QString& chosen)
{
    if (chosen.isEmpty())
        return std::nullopt;
    auto usable = [](const QString& path) {
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            return true;
        if (!info.isDir())
            return false;
        return isOwnedDirectory(path) ||
               QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    const QString clean = QDir::cleanPath(chosen);
    if (usable(clean))
        return clean;
    if (!QFileInfo(clean).isDir())
        return std::nullopt;
    const QString sub = QDir(clean).filePath(workSubfolderName());
    if (usable(sub))
        return sub;
    return std::nullopt;
}
