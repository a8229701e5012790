#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "cfg/qal_gas_config.h"
#include "utils/qal_language_type.h"

#include <QList>
#include <QString>

#include <optional>

class QALDataController;
class QALDataControllerV0;

// The pending copy of the settings that the settings dialogs edit. It is read
// from QALConfig when a dialog opens and written back only on save, so a
// dialog closed any other way changes nothing. Enumerations are held as
// indexes; an index out of range reads as the fall-back of its setting.
struct APP_EXPORT QALUserSettingState {
    // System tab.
    int language = 0;
    bool logoSwitch = false;
    QString pageHeader;
    QString pageFooter;
    QString workdirAtOpening;
    QString chosenWorkdir;
    // Units.
    int distanceUnit = 0;
    int gasPressureUnit = 0;
    int gasLeakageUnit = 0;
    int temperatureUnit = 0;
    double workHour = 8760.0; // hours per year, whatever unit shows them
    int workingHoursUnit = 0;
    // Gas.
    QALScenarioSceneGasType gasType = QALScenarioSceneGasType::air;
    QList<QALGasConfig> gasConfigList; // values, not shared with the stored list
    int specificPowerUnit = 0;
    // "应用全部" was pressed: the records take the gas type on save.
    bool applyGasTypeToAll = false;
    // Currency.
    int currency = 0;
    QList<double> currencyList;
    // First generation only.
    double co2Coefficient = qalDefaultGasCo2Coefficient;

    static QALUserSettingState fromConfig();

    QALLanguageType languageValue() const;
    QALScenarioSceneGasCurrencyType currencyValue() const;
    QALDistanceUnitType distanceUnitValue() const;
    QALLeakQPressureUnitType gasPressureUnitValue() const;
    QALLeakQLeakRateUnitType gasLeakageUnitValue() const;
    QALScenarioIRTempUnitType temperatureUnitValue() const;
    QALScenarioSceneGasWorkingHoursUnitType workingHoursUnitValue() const;
    QALScenarioSceneGasSpecificPowerUnitType specificPowerUnitValue() const;

    // The pending entry of `gas`; one with the gas's defaults (and the
    // default CO2 coefficient) is appended when the list has none.
    QALGasConfig& gasConfig(QALScenarioSceneGasType gas);
    // The pending entry of `gas` if the list holds one.
    const QALGasConfig* findGasConfig(QALScenarioSceneGasType gas) const;

    // Appends the default rates of the currencies the list lacks.
    void completeRates();

    // Money in USD shown in the pending currency, and back, with the pending
    // rates.
    double moneyShown(double usd) const;
    double moneyStored(double shown) const;

    // The working hours in the pending unit with two decimals.
    QString workHourText() const;
    // Takes hours typed in the pending unit; false (nothing changes) when the
    // text is no number or the yearly figure leaves 0..8784.
    bool takeWorkHour(const QString& text);
    // Takes the rate of the pending currency; false for no number or a rate
    // not above 0. The USD rate is the base of every rate and stays 1.
    bool takeRate(const QString& text);
    double pendingRate() const;
};

// What the settings dialogs share besides the pending copy.
class APP_EXPORT QALUserSettingModel {
public:
    QALUserSettingModel() = delete;

    static constexpr double kMaxWorkHoursPerYear = 8784.0; // a leap year

    // A number typed into a settings field: digits with at most one point.
    static std::optional<double> parseNumber(const QString& text);
    // A rate in significant digits ("0.0123", "16830").
    static QString rateText(double rate);
    // "CNY ¥": code, one blank, symbol (USD for an index out of range).
    static QString currencyText(int index);
    static QStringList currencyTexts();

    // Writes the pending settings into QALConfig (second generation), and
    // into the imported records of `controller` (may be null) what changed
    // against QALConfig: units and currency quietly into every record, the
    // gas values and working hours as edits into the gas measurements they
    // apply to.
    static void apply(const QALUserSettingState& state, QALDataController* controller);
    // The first generation's save: no gas settings; the currency label and
    // the CO2 coefficient come from the pending values.
    static void applyV0(const QALUserSettingState& state, QALDataControllerV0* controller);

    // ---- work directory ----
    // Two paths naming the same folder (links resolved, trailing separators
    // and "." parts dropped).
    static bool sameDirectory(const QString& a, const QString& b);
    // Sub-folder used when the chosen folder holds files of its own.
    static QString workSubfolderName();
    // The folder to work in for a chosen one: the folder itself when it is
    // ours, empty or missing, else its work sub-folder under the same rule;
    // nothing when neither can be used (a folder of the user's is never
    // taken over, since the work directory is emptied).
    static std::optional<QString> resolveWorkdir(const QString& chosen);
};
