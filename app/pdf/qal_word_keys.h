#pragma once

// The names the report model, the PDF writers and the Word page templates
// share: the keys of the texts and pictures a page carries, and the template
// files. A name spelled here once cannot drift between the three; the Word
// builder (tools/create_word) includes this header too, so it stays free of Qt.

namespace qal_word_key {

// ---- cover ----
inline constexpr char name[] = "name";
inline constexpr char reportTime[] = "reportTime";
inline constexpr char companyName[] = "companyName";
inline constexpr char deviceType[] = "deviceType";
inline constexpr char engineer[] = "engineer";
inline constexpr char softwareVersion[] = "softwareVersion";
inline constexpr char reportAdvice[] = "reportAdvice";

// ---- who, where and when ----
inline constexpr char fileName[] = "fileName";
inline constexpr char testTime[] = "testTime";
inline constexpr char assetName[] = "assetName";
inline constexpr char assetId[] = "assetId";
inline constexpr char weather[] = "weather";
inline constexpr char faultSite[] = "faultSite";

// ---- the user's judgement ----
inline constexpr char severity[] = "aaaa";
inline constexpr char faultAnalysis[] = "faultAnalysis";
inline constexpr char faultHandling[] = "faultHandling";
inline constexpr char fix[] = "fix";
inline constexpr char fixPriority[] = "fixPriority";
inline constexpr char fixAdvice[] = "fixAdvice";
inline constexpr char textTag[] = "textTag";

// ---- measured values of the scenes ----
inline constexpr char dB[] = "dB";
inline constexpr char voltage[] = "voltage";
inline constexpr char voltageUnit[] = "voltageUnit";
inline constexpr char phaseSequence[] = "phaseSequence";
inline constexpr char dischargeType[] = "dischargeType";
inline constexpr char dischargeValue[] = "dischargeValue";
inline constexpr char distance[] = "distance";
inline constexpr char distanceUnit[] = "distanceUnit";
inline constexpr char leakType[] = "leakType";
inline constexpr char gasType[] = "gasType";
inline constexpr char gasPressure[] = "gasPressure";
inline constexpr char gasPressureUnit[] = "gasPressureUnit";
inline constexpr char leakage[] = "leakage";
inline constexpr char leakageUnit[] = "leakageUnit";
inline constexpr char leakageLevel[] = "leakageLevel";
inline constexpr char energyCost[] = "energyCost";
inline constexpr char energyCostUnit[] = "energyCostUnit";
inline constexpr char economicLoss[] = "economicLoss";
inline constexpr char economicLossUnit[] = "economicLossUnit";
inline constexpr char leakCo2[] = "leakCo2";
inline constexpr char leakCo2Unit[] = "leakCo2Unit";
inline constexpr char gasPrice[] = "gasPrice";
inline constexpr char gasPriceUnit[] = "gasPriceUnit";
inline constexpr char gasSpecificPower[] = "gasSpecificPower";
inline constexpr char gasSpecificPowerUnit[] = "gasSpecificPowerUnit";
inline constexpr char gasEnergyCost[] = "gasEnergyCost";
inline constexpr char gasEnergyCostUnit[] = "gasEnergyCostUnit";
inline constexpr char gasWorkingHours[] = "gasWorkingHours";
inline constexpr char gasWorkingHoursUnit[] = "gasWorkingHoursUnit";
inline constexpr char rotationalSpeed[] = "rotationalSpeed";
inline constexpr char speedUnit[] = "speedUnit";

// ---- valve page ----
inline constexpr char location[] = "location";
inline constexpr char valveType[] = "valveType";
inline constexpr char valveSN[] = "valveSN";
inline constexpr char pressure[] = "pressure";
inline constexpr char medium[] = "medium";
inline constexpr char result[] = "result";

// ---- infrared page; the rows of its table are numbered from 1 ----
inline constexpr char emissivity[] = "emissivity";
inline constexpr char ambientTemperature[] = "ambientTemperature";
inline constexpr char temperatureUnit[] = "temperatureUnit";
inline constexpr char targetTemperatureRow[] = "targetTemperature";
inline constexpr char temperatureRow[] = "temperature";
inline constexpr char diffRow[] = "diff";
inline constexpr char markRow[] = "mark";
inline constexpr int irRows = 4;

// ---- overview: "label1", "table1", ... one per scene shown ----
inline constexpr char overviewLabel[] = "label";
inline constexpr char overviewTable[] = "table";
inline constexpr int overviewTables = 5;

// ---- pictures; the numbered ones are "image1", "image2", ... ----
inline constexpr char homeLogo[] = "homeLogo";
inline constexpr char sonogram[] = "sonogram";
inline constexpr char valveImage[] = "valveImage";
inline constexpr char irImage[] = "irImage";
inline constexpr char imageRow[] = "image";

} // namespace qal_word_key

// The page templates, in the native asset folder.
namespace qal_word_template {

inline constexpr char cover[] = "docx/coverTemplate.docx";
inline constexpr char overview[] = "docx/overview.docx";
inline constexpr char base[] = "docx/basePageTemplate.docx";
inline constexpr char power[] = "docx/powerPageTemplate.docx";
inline constexpr char gas[] = "docx/gasPageTemplate.docx";
inline constexpr char machinery[] = "docx/machineryPageTemplate.docx";
inline constexpr char valve[] = "docx/valvePageTemplate.docx";
inline constexpr char ir[] = "docx/irPageTemplate.docx";
inline constexpr char baseV0[] = "docx/basePageTemplateV0.docx";
inline constexpr char powerV0[] = "docx/powerPageTemplateV0.docx";
inline constexpr char gasV0[] = "docx/gasPageTemplateV0.docx";
// The folder part of the names above.
inline constexpr char folder[] = "docx/";

} // namespace qal_word_template
