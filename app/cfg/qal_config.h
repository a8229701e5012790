#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "cfg/qal_gas_config.h"
#include "utils/qal_event_bus.h"
#include "utils/qal_language_type.h"
#include "utils/qal_observable.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>

class QALBaseData;
class QALDoaNativeLibrary;

// A double-click on a data card, carrying the record whose card it was.
struct QALDataEvent {
    QALBaseData* record = nullptr;
};

// The process-wide settings and shared state. Every member is created with
// its default on first use and lives until the process ends. Observable
// members notify their watchers only when a different value is set.
class APP_EXPORT QALConfig {
public:
    QALConfig() = delete;

    // Settings persisted in the registry.
    static Observable<QALLanguageType>& language();
    static Observable<QString>& pageHeader();
    static Observable<QString>& pageFooter();
    static Observable<bool>& logoSwitch();
    static Observable<QString>& homePageLogoPath();
    static Observable<double>& logoScale();
    static Observable<QString>& reportTitle();
    static Observable<QString>& companyName();
    static Observable<QString>& testerName();
    static Observable<QString>& suggestion();
    static Observable<double>& workHour();
    static Observable<QString>& networkLocalPath();
    static Observable<QString>& workdirPath();
    static Observable<QALScenarioSceneGasCurrencyType>& currency();
    static Observable<QList<double>>& currencyList();
    static Observable<double>& gasCo2Coefficient();
    static Observable<QALScenarioSceneGasType>& gasType();
    static Observable<QList<QALGasConfig>>& gasConfigList();
    static Observable<QALDistanceUnitType>& distanceUnit();
    static Observable<QALLeakQPressureUnitType>& gasPressureUnit();
    static Observable<QALScenarioSceneGasSpecificPowerUnitType>& gasSpecificPowerUnit();
    static Observable<QALScenarioSceneGasWorkingHoursUnitType>& gasWorkingHoursUnit();
    static Observable<QALScenarioIRTempUnitType>& temperatureUnit();
    static Observable<QALLeakQLeakRateUnitType>& gasLeakageUnit();
    // Login password of the second-generation device link; a secret, so its
    // value never reaches the log.
    static Observable<QString>& devicePassword();

    // Shared state, not persisted.
    static Observable<QALLanguageType>& runningLanguageType();
    static Observable<QString>& reportDateStr();
    static Observable<bool>& reportEditedFlag();
    static Observable<QString>& currencyLabel();
    static Observable<QString>& devType();
    static Observable<QString>& devVersion();
    static Observable<QString>& devId();
    static Observable<QString>& devName();
    static Observable<QString>& ipAddress();
    static Observable<QALAnalysisType>& analysisType();
    static Observable<QALReportTabType>& qalReportTabType();
    static Observable<bool>& dataBarCollapseStatus();
    static Observable<double>& reportZoom();
    static Observable<bool>& appLoadingStatus();
    static Observable<int>& appLoadingProcess();
    static Observable<int>& exportProgress();
    static Observable<int>& exportCutImageIndex();

    // Plain members.
    static QString& appVersion();
    static QString& doaVersion();
    static QALDoaNativeLibrary& doa();
    // Test hook: puts another binding in place (null: the real library on the
    // next read) and answers the previous one. The renderer is made again.
    static std::unique_ptr<QALDoaNativeLibrary> replaceDoa(std::unique_ptr<QALDoaNativeLibrary> binding);
    // The one energy-map renderer, made on first use; null without the library.
    static void* doaHandle();
    static void*& gasLeakHandle();
    static QMap<QString, bool>& listGlobalKey();
    static QALEventBus<QALDataEvent>& eventBusDoubleClickData();
    static QALEventBus<int>& eventUpdateHorizonScroll();

    // Report zoom in percent, kept within [50, 200].
    static double getZoom();
    static double setZoom(double zoom);
    static double addZoom(double delta);

    // The UI font family for the user's language choice ("" = default font).
    static QString localeFontFamily();

    // Start-up operations.
    static void loadApppInfo();
    static void useSystemLanguage();
    static void loadDoaLibrary();
    // The gas-leak table shipped with the program.
    static QString gasLeakTablePath();

    // Registry persistence (defined beside the settings backend).
    static void loadFromRegistry();
    static void registerWorker();
};
