#pragma once

// What a contents page shows, computed from the live records: one table per
// block with its formatted cells and, on the page where the gas table ends,
// the totals rows.

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "data/qal_contents_info.h"

#include <QList>
#include <QStringList>

class QALDataController;
class QALDataControllerV0;
class QALDataImageV0;
class QALDataImageV1;

struct APP_EXPORT QALContentsBlockModel {
    QALScenarioSceneModeType scene = QALScenarioSceneModeType::base;
    QString title;       // translated
    bool tableShown = true;
    QStringList header;  // translated
    QList<QStringList> rows;
    // Empty: no totals. One row, or one per currency where first-generation
    // losses are of several: the later rows hold their loss alone.
    QList<QStringList> totals;
};

namespace qal_contents {

APP_EXPORT QString sceneTitle(QALScenarioSceneModeType scene);

// Cells of one record.
APP_EXPORT QStringList header(QALScenarioSceneModeType scene);
APP_EXPORT QStringList row(const QALDataImageV1& record, QALScenarioSceneModeType scene);
APP_EXPORT QStringList headerV0(QALScenarioSceneModeType scene);
APP_EXPORT QStringList rowV0(const QALDataImageV0& record, QALScenarioSceneModeType scene);

APP_EXPORT QString leakCell(const QALDataImageV1& record);
APP_EXPORT QString lossCell(double usd);
APP_EXPORT QString co2Cell(QALScenarioSceneGasType gas, double kg);
APP_EXPORT QString valvePressureCell(double kpa);
APP_EXPORT QString leakTotalCell(double sumInConfiguredUnit);
APP_EXPORT QString co2TotalCell(double kg);

// The blocks of contents page `pageIndex`; totals where `gasPageIndex` says.
APP_EXPORT QList<QALContentsBlockModel> build(const QALDataController& centre, int pageIndex, int gasPageIndex);
APP_EXPORT QList<QALContentsBlockModel> buildV0(const QALDataControllerV0& centre, int pageIndex, int gasPageIndex);

} // namespace qal_contents
