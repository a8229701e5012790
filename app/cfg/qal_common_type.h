#pragma once

// The application's shared enumerations and the data their values carry.
// Indexes are stored in the registry and in the measurement files: never
// reorder, insert or remove values.
//
// Generic helpers (qal_enum.h): qalIndex, qalEnumFromIndex, qalEnumName,
// qalEnumText ("QALScenarioSceneModeType.gas"), qalLabel / qalLabelTr (display
// text), qalMultiple (unit size), qalEnumValues.

#include "app/app_export.h"
#include "utils/qal_enum.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QtCore/qnamespace.h>

#include <optional>

// ---- Scenes, measurement and device -----------------------------------------

QAL_ENUM(QALScenarioSceneModeType, "QALScenarioSceneModeType", base, power, gas, mechanical, soundLevelMeter, valve);
QAL_ENUM_LABELS(QALScenarioSceneModeType, "基础", "电力", "气体", "机械", "声级计", "阀门");
// The heading of the scene's overview section.
APP_EXPORT QString qalOverviewHeading(QALScenarioSceneModeType mode);

QAL_ENUM(QALAnalysisType, "QALAnalysisType", v0, v1);
QAL_ENUM_LABELS(QALAnalysisType, "一代设备", "二代设备");

QAL_ENUM(QALDeviceType, "QALDeviceType", firstGeneration, secondGeneration, drone);
QAL_ENUM_LABELS(QALDeviceType, "一代设备", "二代设备", "无人机");

// Index 0 is never produced by the application.
QAL_ENUM(QALDataFileType, "QALDataFileType", unknown, image, video);
QAL_ENUM_LABELS(QALDataFileType, "", "图片", "视频");

QAL_ENUM(QALScenarioScenePowerFrequencyType, "QALScenarioScenePowerFrequencyType", f50, f60);
// Mains frequency in Hz.
APP_EXPORT int qalPowerFrequencyHz(QALScenarioScenePowerFrequencyType type);

QAL_ENUM(QALScenarioScenePowerPRPDType, "QALScenarioScenePowerPRPDType", none, corona, alongSurface, suspension);
QAL_ENUM_LABELS(QALScenarioScenePowerPRPDType, "无", "电晕放电", "沿面放电", "悬浮放电");

QAL_ENUM(QALScenarioSceneFrequencyUnitType, "QALScenarioSceneFrequencyUnitType", hz);
QAL_ENUM_LABELS(QALScenarioSceneFrequencyUnitType, "Hz");

QAL_ENUM(QALAcquisitionCardSamplesType, "QALAcquisitionCardSamplesType", k96000, k192000, k208000);
struct QALAcquisitionCardSamplesInfo {
    int sampleRate;  // Hz
    int frameLength; // the integer that goes with the rate
};
APP_EXPORT QALAcquisitionCardSamplesInfo qalAcquisitionCardSamplesInfo(QALAcquisitionCardSamplesType type);

QAL_ENUM(QALPowerPhaseType, "QALPowerPhaseType", phaseA, phaseB, phaseC);
QAL_ENUM_LABELS(QALPowerPhaseType, "A相", "B相", "C相");

// Stored in info.json as index + 1.
QAL_ENUM(QALScenarioMultiPointType, "QALScenarioMultiPointType", one, two, three, four, five, unlimit);
QAL_ENUM_LABELS(QALScenarioMultiPointType, "1", "2", "3", "4", "5", "无限制");

// The names do not match the labels; only the index reaches the library.
QAL_ENUM(QALScenarioSceneGasLeakyType, "QALScenarioSceneGasLeakyType", none, connector, pipe, welding, openHole, openMin,
         vacuum);
QAL_ENUM_LABELS(QALScenarioSceneGasLeakyType, "自动", "连接器", "端口", "螺纹", "开孔", "微小孔", "真空");

QAL_ENUM(QALScenarioNephogramColorType, "QALScenarioNephogramColorType", rainbow, ironRed, gary);
QAL_ENUM_LABELS(QALScenarioNephogramColorType, "彩虹色", "铁红色", "灰度");

QAL_ENUM(QALScenarioIRColorType, "QALScenarioIRColorType", whiteHot, blackHot, ironRainbow, rainbowRadio, rainbow,
         ironGray);
QAL_ENUM_LABELS(QALScenarioIRColorType, "白热", "黑热", "铁虹", "高对比度彩虹", "彩虹", "铁灰");

QAL_ENUM(QALScenarioTempRangeType, "QALScenarioTempRangeType", temp120, temp400);
struct QALTempRange {
    int lower; // °C
    int upper; // °C
};
APP_EXPORT QALTempRange qalTempRange(QALScenarioTempRangeType type);

QAL_ENUM(QALSeverityLevelType, "QALSeverityLevelType", normal, unNormal, normalFault, seriousFault);
QAL_ENUM_LABELS(QALSeverityLevelType, "正常", "异常", "一般缺陷", "严重缺陷");

QAL_ENUM(QALMaintenanceDefinedType, "QALMaintenanceDefinedType", required, no);
QAL_ENUM_LABELS(QALMaintenanceDefinedType, "是", "否");

QAL_ENUM(QALMaintenanceLevelType, "QALMaintenanceLevelType", high, medium, low);
QAL_ENUM_LABELS(QALMaintenanceLevelType, "高", "中", "低");

QAL_ENUM(QALValveSensorModel, "QALValveSensorModel", xxx);
QAL_ENUM_LABELS(QALValveSensorModel, "QALXXX");

QAL_ENUM(QALValveType, "QALValveType", ball, plug, check, pinch, needle, butterfly, gate, relief, control, steam);
QAL_ENUM_LABELS(QALValveType, "球阀", "旋塞阀", "止回阀", "夹管阀", "针型阀", "蝶阀", "闸阀", "泄压阀", "控制阀",
                "蒸汽疏水阀");

QAL_ENUM(QALValveResultStatus, "QALValveResultStatus", idle, normal, unNormal);
QAL_ENUM_LABELS(QALValveResultStatus, "未测试", "无泄漏", "有泄漏");

QAL_ENUM(QALValveMediaType, "QALValveMediaType", gas, liquid);
QAL_ENUM_LABELS(QALValveMediaType, "气体", "液体");

// ---- Units --------------------------------------------------------------------

// Leak rates are held in mL/s. The factor is one unit in mL/s; `grh` is a mass
// rate and converts through the gas density instead (QALScenarioTypeConvert).
QAL_ENUM(QALLeakQLeakRateUnitType, "QALLeakQLeakRateUnitType", milliliterPerSeconds, literPerMinute, literPerHour, cfm,
         ccm, grh);
QAL_ENUM_LABELS(QALLeakQLeakRateUnitType, "mL/s", "L/min", "L/h", "CFM", "CCM", "gr/h");
APP_EXPORT double qalLeakRateFactor(QALLeakQLeakRateUnitType unit);

// Pressures are held in kPa.
QAL_ENUM(QALLeakQPressureUnitType, "QALLeakQPressureUnitType", kpa, mpa, psi, bar);
QAL_ENUM_LABELS(QALLeakQPressureUnitType, "kPa", "MPa", "PSI", "Bar");
QAL_ENUM_MULTIPLES(QALLeakQPressureUnitType, 1.0, 1000.0, 6.894757294604437, 100.0);

QAL_ENUM(QALDistanceUnitType, "QALDistanceUnitType", m, ft);
QAL_ENUM_LABELS(QALDistanceUnitType, "m", "ft");
QAL_ENUM_MULTIPLES(QALDistanceUnitType, 1.0, 0.30480000000029017);

QAL_ENUM(QALScenarioSceneGasSpecificPowerUnitType, "QALScenarioSceneGasSpecificPowerUnitType", min, hour, day);
QAL_ENUM_LABELS(QALScenarioSceneGasSpecificPowerUnitType, "kW/(m³/min)", "kW/(m³/hour)", "kW/(m³/day)");
QAL_ENUM_MULTIPLES(QALScenarioSceneGasSpecificPowerUnitType, 1.0, 60.0, 1440.0);

QAL_ENUM(QALScenarioSceneGasWorkingHoursUnitType, "QALScenarioSceneGasWorkingHoursUnitType", year, mouth);
QAL_ENUM_LABELS(QALScenarioSceneGasWorkingHoursUnitType, "h/年", "h/月");
QAL_ENUM_MULTIPLES(QALScenarioSceneGasWorkingHoursUnitType, 1.0, 12.0);

QAL_ENUM(QALScenarioSceneGasEnergyUnitType, "QALScenarioSceneGasEnergyUnitType", kWh);
QAL_ENUM_LABELS(QALScenarioSceneGasEnergyUnitType, "kWh");

QAL_ENUM(QALVoltageUnitType, "QALVoltageUnitType", kV, V);
QAL_ENUM_LABELS(QALVoltageUnitType, "kV", "V");
QAL_ENUM_MULTIPLES(QALVoltageUnitType, 1000.0, 1.0);

// Base unit rps: one revolution per minute is 1/60 rps.
QAL_ENUM(QALSpeedUnitType, "QALSpeedUnitType", rpm, rps);
QAL_ENUM_LABELS(QALSpeedUnitType, "rpm", "rps");
QAL_ENUM_MULTIPLES(QALSpeedUnitType, 1.0 / 60.0, 1.0);

// Temperatures are held in °C. The label is the unit's name.
QAL_ENUM(QALScenarioIRTempUnitType, "QALScenarioIRTempUnitType", c, f, k);
QAL_ENUM_LABELS(QALScenarioIRTempUnitType, "摄氏度", "华氏度", "开氏度");
APP_EXPORT QString qalTempUnitSymbol(QALScenarioIRTempUnitType unit);

// `none` is a linear amplitude, `dBSpl` the level with the 131.5 dB offset,
// `dB` a plain level that the application never produces.
QAL_ENUM(QALVoiceUnitType, "QALVoiceUnitType", none, dBSpl, dB);
QAL_ENUM_LABELS(QALVoiceUnitType, " ", "dBSpl", "dB");

// ---- Gases and currencies ----------------------------------------------------

// Default prices and energy costs are amounts in USD, stored as the CNY figure
// divided by the default CNY rate.
inline constexpr double qalDefaultCnyRate = 7.25;

QAL_ENUM(QALScenarioSceneGasType, "QALScenarioSceneGasType", air, o2, n2, co2, nh3, h2, he, h2s, cl2, ar, steam, ch4, so3,
         vacuum);
QAL_ENUM_LABELS(QALScenarioSceneGasType, "Air", "O2", "N2", "CO2", "NH3", "H2", "He", "H2S", "CL2", "Ar", "Steam", "CH4",
                "SO3", "Vacuum");
struct QALGasTypeInfo {
    double defaultPrice;         // USD
    double density;              // g/mL
    double defaultSpecificPower; //
    double defaultEnergyCost;    // USD
};
APP_EXPORT const QALGasTypeInfo& qalGasTypeInfo(QALScenarioSceneGasType type);

// Exchange rates are units of the currency per 1 USD.
QAL_ENUM(QALScenarioSceneGasCurrencyType, "QALScenarioSceneGasCurrencyType", usd, rmb, jpy, cad, twd, inr, rub, eur, gbp,
         thb, sek, chf, tryCurrency, pln, zar, aud, idr, npr, brl);
struct QALCurrencyInfo {
    const char* code;
    const char* symbol;
    double defaultRate;
};
APP_EXPORT const QALCurrencyInfo& qalCurrencyInfo(QALScenarioSceneGasCurrencyType type);
APP_EXPORT QString qalCurrencyCode(QALScenarioSceneGasCurrencyType type);
APP_EXPORT QString qalCurrencySymbol(QALScenarioSceneGasCurrencyType type);
// Element i is the default rate of the currency of index i.
APP_EXPORT QList<double> qalDefaultCurrencyRates();

// ---- Screens, report and import -------------------------------------------

QAL_ENUM(QALImportedDataFilterType, "QALImportedDataFilterType", all, fileName, testTime, assertName, assertId,
         markDescription, faultSite);
QAL_ENUM_LABELS(QALImportedDataFilterType, "全部", "文件名称", "测试时间", "资产名称", "资产ID", "标记说明",
                "故障点位置");
// The kinds offered in the search field of each generation (a new list per call).
APP_EXPORT QList<QALImportedDataFilterType> qalImportedDataFilterV0Types();
APP_EXPORT QList<QALImportedDataFilterType> qalImportedDataFilterV1Types();

QAL_ENUM(QALReportTabType, "QALReportTabType", report);
QAL_ENUM_LABELS(QALReportTabType, "报告");

QAL_ENUM(QALDisplayType, "QALDisplayType", none, infrared, valve);

// The code of each alignment is its index (qalIndex).
QAL_ENUM(QALUvcPointAlignment, "QALUvcPointAlignment", topCenter, topLeft, topRight, bottomCenter, bottomLeft,
         bottomRight);

QAL_ENUM(QALAreaCursorType, "QALAreaCursorType", basic, left, right, top, bottom, topLeft, bottomRight, topRight,
         bottomLeft, inner);
APP_EXPORT Qt::CursorShape qalCursorShape(QALAreaCursorType type);

QAL_ENUM(QALSpCursorType, "QALSpCursorType", basic, inner);
APP_EXPORT Qt::CursorShape qalCursorShape(QALSpCursorType type);

QAL_ENUM(QALSpUserPosition, "QALSpUserPosition", auto_, top, bottom, left, right);

// Sections of the second-generation settings dialog.
QAL_ENUM(QALSettingEnumType, "_SettingEnumType", system, unit, gas, currency);
QAL_ENUM_LABELS(QALSettingEnumType, "系统&报告", "全局单位", "气体参数", "货币汇率");

// Sections of the first-generation settings dialog.
QAL_ENUM(QALSettingEnumTypeV0, "_SettingEnumType", system, unit);
QAL_ENUM_LABELS(QALSettingEnumTypeV0, "系统&报告", "全局单位");

QAL_ENUM(LogoType, "LogoType", empty, file, asset);

QAL_ENUM(QALGestureType, "_GestureType", pan, scale);
