/*
 * Holds the settings, run state and algorithm library binding that the whole process shares. Each
 * accessor returns a reference to a static object built on its first call, so callers read and
 * change the same instance. loadDoaLibrary() fills in the library's version and handles, while
 * replaceDoa() swaps the binding and makes doaHandle() create a new renderer. Zoom changes made
 * through setZoom() and addZoom() stay within fixed limits.
 */
#include "cfg/qal_config.h"

#include "native/qal_doa_native.h"
#include "utils/qal_language.h"
#include "utils/qal_constant.h"
#include "utils/qal_language_type.h"
#include "utils/qal_logger.h"
#include "utils/widget/qal_popup_anchor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

// The static sits inside the accessor, so an initialiser may call another accessor whatever the
// load order. It runs once, at the first call. A type with a comma of its own, such as a map,
// would split the macro's arguments and needs an alias.
#define QAL_OBSERVABLE(type, name, init)  \
    Observable<type>& QALConfig::name()   \
    {                                     \
        static Observable<type> v{init};  \
        return v;                         \
    }

// These defaults hold until something sets the value. reportDateStr reads the clock and the
// running language at its first call only, so a language set later does not reshape that text.
// currencyLabel is a separate value that does not follow currency by itself.
QAL_OBSERVABLE(QALLanguageType, language, QALLanguageType::useSystem)
QAL_OBSERVABLE(QString, pageHeader, QString())
QAL_OBSERVABLE(QString, pageFooter, QString())
QAL_OBSERVABLE(bool, logoSwitch, false)
QAL_OBSERVABLE(QString, homePageLogoPath, QStringLiteral("images/logo/report_logo_qal.png"))
QAL_OBSERVABLE(double, logoScale, 1.0)
QAL_OBSERVABLE(QString, reportTitle, QString())
QAL_OBSERVABLE(QString, companyName, QString())
QAL_OBSERVABLE(QString, testerName, QString())
QAL_OBSERVABLE(QString, suggestion, QString())
QAL_OBSERVABLE(double, workHour, 8760.0)
QAL_OBSERVABLE(QString, networkLocalPath, QString())
QAL_OBSERVABLE(QString, workdirPath, QString())
QAL_OBSERVABLE(QALScenarioSceneGasCurrencyType, currency, QALScenarioSceneGasCurrencyType::rmb)
QAL_OBSERVABLE(QList<double>, currencyList, qalDefaultCurrencyRates())
QAL_OBSERVABLE(double, gasCo2Coefficient, 0.6)
QAL_OBSERVABLE(QALScenarioSceneGasType, gasType, QALScenarioSceneGasType::air)
QAL_OBSERVABLE(QList<QALGasConfig>, gasConfigList, QALGasConfig::defaults())
QAL_OBSERVABLE(QALDistanceUnitType, distanceUnit, QALDistanceUnitType::m)
QAL_OBSERVABLE(QALLeakQPressureUnitType, gasPressureUnit, QALLeakQPressureUnitType::kpa)
QAL_OBSERVABLE(QALScenarioSceneGasSpecificPowerUnitType, gasSpecificPowerUnit,
               QALScenarioSceneGasSpecificPowerUnitType::min)
QAL_OBSERVABLE(QALScenarioSceneGasWorkingHoursUnitType, gasWorkingHoursUnit,
               QALScenarioSceneGasWorkingHoursUnitType::year)
QAL_OBSERVABLE(QALScenarioIRTempUnitType, temperatureUnit, QALScenarioIRTempUnitType::c)
QAL_OBSERVABLE(QALLeakQLeakRateUnitType, gasLeakageUnit, QALLeakQLeakRateUnitType::milliliterPerSeconds)
QAL_OBSERVABLE(QString, devicePassword, QStringLiteral("pinewalk"))

QAL_OBSERVABLE(QALLanguageType, runningLanguageType, QALLanguageType::englishUS)
// In the program's language, never the system's (Qt 5 formats dates in the
// system's locale, whose digits the program may not speak).
QAL_OBSERVABLE(QString, reportDateStr,
               qalLocale(runningLanguageType().get())
                   .toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss")))
QAL_OBSERVABLE(bool, reportEditedFlag, false)
QAL_OBSERVABLE(QString, currencyLabel, QStringLiteral("CNY ¥"))
QAL_OBSERVABLE(QString, devType, QString())
QAL_OBSERVABLE(QString, devVersion, QString())
QAL_OBSERVABLE(QString, devId, QString())
QAL_OBSERVABLE(QString, devName, QString())
// The address given to the computer's adapter on the first-generation device link.
QAL_OBSERVABLE(QString, ipAddress, QStringLiteral("10.10.55.2"))
QAL_OBSERVABLE(QALAnalysisType, analysisType, QALAnalysisType::v1)
QAL_OBSERVABLE(QALReportTabType, qalReportTabType, QALReportTabType::report)
QAL_OBSERVABLE(bool, dataBarCollapseStatus, false)
QAL_OBSERVABLE(double, reportZoom, 100.0)
QAL_OBSERVABLE(bool, appLoadingStatus, true)
QAL_OBSERVABLE(int, appLoadingProcess, 0)
QAL_OBSERVABLE(int, exportProgress, 0)
QAL_OBSERVABLE(int, exportCutImageIndex, 0)

#undef QAL_OBSERVABLE

QString& QALConfig::appVersion()
{
    static QString v;
    return v;
}

// Stays empty until loadDoaLibrary() has found a usable library.
QString& QALConfig::doaVersion()
{
    static QString v;
    return v;
}

namespace {
// Owns the current binding. It is null until doa() opens one or replaceDoa() puts one in.
std::unique_ptr<QALDoaNativeLibrary>& doaSlot()
{
    static std::unique_ptr<QALDoaNativeLibrary> binding;
    return binding;
}
// Counts the calls of replaceDoa(), so that doaHandle() can tell that its renderer came from an
// earlier binding.
int doaGeneration = 0;
} // namespace

// Opens the library on first use, and again after replaceDoa() was given null. A binding may exist
// without a loaded library, so check isLoaded() before relying on it. The reference lasts only as
// long as the binding's owner keeps it.
QALDoaNativeLibrary& QALConfig::doa()
{
    auto& binding = doaSlot();
    if (!binding)
        binding = QALDoaNativeLibrary::open();
    return *binding;
}

// Hands the previous binding to the caller, who owns it from then on and may put it back later.
// Putting it back counts as a replacement too: the counter goes from 0 to 1 to 2, and doaHandle()
// makes another renderer.
std::unique_ptr<QALDoaNativeLibrary> QALConfig::replaceDoa(std::unique_ptr<QALDoaNativeLibrary> binding)
{
    ++doaGeneration;
    return std::exchange(doaSlot(), std::move(binding));
}

void* QALConfig::doaHandle()
{
    // The renderer belongs to the binding that made it.
    static void* handle = nullptr;
    // Starts at -1, which the counter never equals at first, so the first call always creates a
    // renderer.
    static int generation = -1;
    if (generation != doaGeneration) {
        // Noted before the creation, so a null result is kept as well and not tried again until
        // the next replaceDoa().
        generation = doaGeneration;
        handle = doa().CreateDoaObject();
    }
    return handle;
}

// Returns the pointer itself by reference so that loadDoaLibrary() can store into it; null before
// that.
void*& QALConfig::gasLeakHandle()
{
    static void* handle = nullptr;
    return handle;
}

// Reading a missing key with [] on this map inserts it as false; use value() or contains() to look
// without changing it.
QMap<QString, bool>& QALConfig::listGlobalKey()
{
    static QMap<QString, bool> keys;
    return keys;
}

// Sender and receivers must both go through this accessor to meet on the same bus.
QALEventBus<QALDataEvent>& QALConfig::eventBusDoubleClickData()
{
    static QALEventBus<QALDataEvent> bus;
    return bus;
}

QALEventBus<int>& QALConfig::eventUpdateHorizonScroll()
{
    static QALEventBus<int> bus;
    return bus;
}

double QALConfig::getZoom() { return reportZoom().get(); }

namespace {
// The controls sit below the settings and read the zoom through this hook,
// set as the module loads so that every pop-up sees it from the start.
[[maybe_unused]] const bool popupZoomHooked = [] {
    // Passes a function rather than a number, so each call of it reads the zoom of that moment.
    // The constant exists only to make this run during static initialisation, before main().
    QALPopupAnchor::setReportZoomSource([] { return QALConfig::getZoom(); });
    return true;
}();
} // namespace

// Returns the zoom in effect, which may differ from the request: 30 gives 50 and 250 gives 200,
// while infinity leaves the current value instead of becoming 200.
double QALConfig::setZoom(double zoom)
{
    // A non-finite zoom would break every page scale: keep the current one.
    if (std::isfinite(zoom))
        reportZoom().set(std::clamp(zoom, 50.0, 200.0));
    return reportZoom().get();
}

// Steps cut off at a limit are not remembered: from 190, adding 20 gives 200, and taking 20 away
// again gives 180.
double QALConfig::addZoom(double delta) { return setZoom(getZoom() + delta); }

QString QALConfig::localeFontFamily()
{
    return QALLanguages::localeFontFamily(language().get());
}

// Changes only the running language; the language() setting keeps its value.
void QALConfig::useSystemLanguage()
{
    runningLanguageType().set(QALLanguages::useSystemLanguage());
}

// Takes a copy, so the application version must be set on QCoreApplication before this call.
void QALConfig::loadApppInfo()
{
    appVersion() = QCoreApplication::applicationVersion();
}

QString QALConfig::gasLeakTablePath()
{
    return qalNativeAssetsDir() + QStringLiteral("/leak_test_res_240313_2.txt");
}

// Opens the library, then prepares the renderer and the gas leak handle. If the library is
// unusable it returns early, leaving the version and the gas leak handle as they were.
void QALConfig::loadDoaLibrary()
{
    QALLoggerManager::info(QStringLiteral("准备初始化算法库模块"));
    QALDoaNativeLibrary& library = doa();
    if (!library.isLoaded()) {
        // Rendering, leak rates and PRPD stay off; the rest of the program works.
        QALLoggerManager::error(QStringLiteral("算法库不可用, 相关功能关闭  ") + library.errorString());
        return;
    }
    doaVersion() = library.Version();
    QALLoggerManager::info(QStringLiteral("加载算法库模块 VERSION    ") + doaVersion() + QStringLiteral("  "));
    void* renderer = doaHandle();
    // Without a renderer only this step is skipped; the gas leak handle below is still created.
    if (renderer)
        library.DoaObjectInit(renderer);
    const QString table = gasLeakTablePath();
    // A missing table is only logged. The handle is requested all the same, and whatever comes
    // back is stored, so users of it must expect null.
    if (!QFileInfo::exists(table))
        QALLoggerManager::error(QStringLiteral("气体泄漏表文件不存在  ") + table);
    gasLeakHandle() = library.CreateGasLeakHandle(table);
    // The handles appear as decimal numbers, and 0 means that none was created.
    QALLoggerManager::info(QStringLiteral("加载算法库模块 doaHandle=%1   gasLeakHandle=%2 ")
                               .arg(reinterpret_cast<quintptr>(renderer))
                               .arg(reinterpret_cast<quintptr>(gasLeakHandle())));
}
