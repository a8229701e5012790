#pragma once

#include "app/app_export.h"
#include "cfg/qal_config.h"
#include "cfg/qal_scenario_type_convert.h"
#include "devices/imager/data/qal_base_data.h"
#include "pdf/qal_word.h"
#include "pdf/qal_word_info.h"
#include "utils/qal_json.h"
#include "utils/qal_tr.h"

#include <QList>
#include <QStringList>

#include <initializer_list>
#include <optional>

// The steps both generations' scene pages are made of: their texts keyed as
// the page templates name them, and their pictures.
namespace qal_word_page {

APP_EXPORT QString tr(const char* source);
// Label entries: the Chinese text as key, its translation as value.
APP_EXPORT void addLabels(QList<Text>& texts, std::initializer_list<const char*> labels);
APP_EXPORT void add(QList<Text>& texts, const char* key, const QString& value);
APP_EXPORT QStringList translated(std::initializer_list<const char*> heads);
APP_EXPORT QString perYear();
// The pictures of `paths` keyed "image1", "image2", ...
APP_EXPORT QList<Image> numberedImages(const QStringList& paths);

// Whose the measurement is, where and when it was taken.
template <class Record>
void addIdentityTexts(QList<Text>& t, const Record& r)
{
    add(t, "fileName", r.showName());
    add(t, "testTime", QALWord::formatTestTime(r.dateTime()));
    add(t, "assetName", r.assertName());
    add(t, "assetId", r.assertId());
    add(t, "weather", r.weather());
}

// The user's judgement of the measurement and the maintenance it asks for.
template <class Record>
void addResultTexts(QList<Text>& t, const Record& r)
{
    add(t, "aaaa", qalLabelTr(r.severity()));
    add(t, "faultAnalysis", r.faultAnalysis());
    add(t, "faultHandling", r.faultHanding());
    add(t, "fix", qalLabelTr(r.maintenanceRequired()));
    add(t, "fixPriority", qalLabelTr(r.maintenanceLevel()));
    add(t, "fixAdvice", r.maintenanceSuggestion());
    add(t, "textTag", r.description());
}

// The record's texts of every scene page; `faultSite` stands after the
// weather where the page shows one.
template <class Record>
void addRecordTexts(QList<Text>& t, const Record& r, const QString& dB,
                    const std::optional<QString>& faultSite = std::nullopt)
{
    addIdentityTexts(t, r);
    if (faultSite)
        add(t, "faultSite", *faultSite);
    add(t, "dB", dB);
    addResultTexts(t, r);
}

// The voltage, phase and discharge entries of a power page.
template <class Record>
void addPowerTexts(QList<Text>& t, const Record& r)
{
    using Convert = QALScenarioTypeConvert;
    add(t, "voltage", qalDoubleText(Convert::multipleConvert(QALVoltageUnitType::kV, r.voltageUnit(), r.voltage())));
    add(t, "voltageUnit", qalLabelTr(r.voltageUnit()));
    add(t, "phaseSequence", qalLabelTr(r.phaseType()));
    add(t, "dischargeType", qalLabelTr(r.prpdData().type()));
}

// The test distance in the chosen unit, and the unit.
template <class Record>
void addDistanceTexts(QList<Text>& t, const Record& r)
{
    using Convert = QALScenarioTypeConvert;
    add(t, "distance",
        QALWord::fixed(Convert::multipleConvert(QALDistanceUnitType::m, QALConfig::distanceUnit()(), r.distance()), 1));
    add(t, "distanceUnit", qalLabelTr(QALConfig::distanceUnit()()));
}

// A scene page of `texts` on the template `templateName`: the record's
// capture ("cloud.png"), then `pictures`.
template <class Record>
TemplatePageList scenePage(const Record& r, const QList<Text>& texts, const QString& templateName,
                           TemplatePageType type, const QList<Image>& pictures)
{
    QList<Image> images{Image(170, QStringLiteral("sonogram"),
                              QALBaseData::joinPath(QALWord::captureDir(r.dataDir, r.fileName), QStringLiteral("cloud.png")),
                              300)};
    images += pictures;
    return TemplatePageList(images, {}, QALWord::getScriptPath(templateName), texts, type);
}

} // namespace qal_word_page
