#pragma once

#include "app/app_export.h"
#include "cfg/qal_config.h"
#include "cfg/qal_scenario_type_convert.h"
#include "devices/imager/data/qal_base_data.h"
#include "devices/imager/data/qal_prpd_data_type.h"
#include "pdf/capture/qal_pdf_capture_list.h"
#include "pdf/qal_export_job.h"
#include "pdf/qal_word.h"
#include "pdf/qal_word_info.h"
#include "pdf/qal_word_keys.h"
#include "pdf/qal_word_route.h"
#include "utils/qal_json.h"
#include "utils/qal_tr.h"

#include <QList>
#include <QStringList>

#include <initializer_list>
#include <optional>

// The steps both generations' reports are made of: the scene pages' texts
// keyed as the page templates name them, their pictures, the gas totals and
// the hand-over to the document.
namespace qal_word_page {

namespace key = qal_word_key;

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
    add(t, key::fileName, r.showName());
    add(t, key::testTime, QALWord::formatTestTime(r.dateTime()));
    add(t, key::assetName, r.assertName());
    add(t, key::assetId, r.assertId());
    add(t, key::weather, r.weather());
}

// The user's judgement of the measurement and the maintenance it asks for.
template <class Record>
void addResultTexts(QList<Text>& t, const Record& r)
{
    add(t, key::severity, qalLabelTr(r.severity()));
    add(t, key::faultAnalysis, r.faultAnalysis());
    add(t, key::faultHandling, r.faultHanding());
    add(t, key::fix, qalLabelTr(r.maintenanceRequired()));
    add(t, key::fixPriority, qalLabelTr(r.maintenanceLevel()));
    add(t, key::fixAdvice, r.maintenanceSuggestion());
    add(t, key::textTag, r.description());
}

// The record's texts of every scene page; `faultSite` stands after the
// weather where the page shows one.
template <class Record>
void addRecordTexts(QList<Text>& t, const Record& r, const QString& dB,
                    const std::optional<QString>& faultSite = std::nullopt)
{
    addIdentityTexts(t, r);
    if (faultSite)
        add(t, key::faultSite, *faultSite);
    add(t, key::dB, dB);
    addResultTexts(t, r);
}

// The voltage, phase and discharge entries of a power page.
template <class Record>
void addPowerTexts(QList<Text>& t, const Record& r)
{
    using Convert = QALScenarioTypeConvert;
    add(t, key::voltage, qalDoubleText(Convert::multipleConvert(QALVoltageUnitType::kV, r.voltageUnit(), r.voltage())));
    add(t, key::voltageUnit, qalLabelTr(r.voltageUnit()));
    add(t, key::phaseSequence, qalLabelTr(r.phaseType()));
    add(t, key::dischargeType, qalLabelTr(qalShownPRPD(r).type));
}

// The test distance in the chosen unit, and the unit.
template <class Record>
void addDistanceTexts(QList<Text>& t, const Record& r)
{
    using Convert = QALScenarioTypeConvert;
    add(t, key::distance,
        QALWord::fixed(Convert::multipleConvert(QALDistanceUnitType::m, QALConfig::distanceUnit()(), r.distance()), 1));
    add(t, key::distanceUnit, qalLabelTr(QALConfig::distanceUnit()()));
}

// The chart captures of a record page in page order, then `marks` (the
// record's mark photos), keyed "image1", "image2", ...
template <class Record>
QList<Image> imageList(const Record& r, bool infraredAllowed, const QStringList& marks)
{
    const QStringList charts = QALWord::chartCaptures(QALWord::captureDir(r.dataDir, r.fileName),
                                                      qalCaptureFlagsOf(r, QALDisplayType::none, infraredAllowed));
    return numberedImages(charts + marks);
}

// Totals over the given gas records, for a selection made without a data
// controller; `gasOf` names the gas a record's leak rate is converted for.
template <class Record, class GasOf>
QALWordGasTotals gasTotals(const QList<Record*>& gas, GasOf gasOf)
{
    QALWordGasTotals totals;
    for (const Record* r : gas) {
        if (!r)
            continue;
        totals.leakSum +=
            QALScenarioTypeConvert::tran(gasOf(*r), QALConfig::gasLeakageUnit()(), r->gasLeakage()).value_or(0.0);
        totals.lossUsd += r->economicLoss();
        totals.co2 += r->co2Emission();
    }
    return totals;
}

// The end of an export: the work directory prepared (the cover logo scaled
// when `applyScale`, the photos `turned`) off the window's thread, then the
// model of the job's selection, built by `build` on it, produced at the
// job's path; a preparation or build that throws ends the export as failed.
template <class Record>
void saveReport(const QALExportJob<Record>& job, const QALWordRoute::PdfWriter& pdf, bool applyScale,
                QalWordInfo (*build)(const QALReportSelection<Record>&, const QALWordLogo&, const QString&),
                const QList<std::pair<QString, QString>>& turned = {})
{
    QALWordWorkPlan plan = QALWord::workPlan(job.selection.footerData, applyScale);
    plan.turned = turned;
    // The job holds the records shared for as long as the export runs.
    auto kept = std::make_shared<const QALExportJob<Record>>(job);
    QALWordRoute::buildAndProduce(
        job.path, std::move(plan),
        [kept, build](const QALWordLogo& logo) { return build(kept->selection, logo, kept->path); }, pdf,
        job.failedCaptures);
}

// A scene page of `texts` on the template `templateName`: the record's
// capture ("cloud.png"), then `pictures`.
template <class Record>
TemplatePageList scenePage(const Record& r, const QList<Text>& texts, const QString& templateName,
                           TemplatePageType type, const QList<Image>& pictures)
{
    QList<Image> images{Image(170, key::sonogram,
                              QALBaseData::joinPath(QALWord::captureDir(r.dataDir, r.fileName), QStringLiteral("cloud.png")),
                              300)};
    images += pictures;
    return TemplatePageList(images, {}, QALWord::getScriptPath(templateName), texts, type);
}

} // namespace qal_word_page
