#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "utils/qal_observable.h"

#include <QList>

#include <array>

// One block of a contents page: the rows of `count` selected records of one
// scene, starting at `startIndex` of the selected orderedList. A block with
// count 0 closes a page whose last rows are taken by the block's head.
struct APP_EXPORT QALContentsInfo {
    QALScenarioSceneModeType scenarioMode = QALScenarioSceneModeType::base;
    int startIndex = 0;
    int count = 0;

    bool operator==(const QALContentsInfo& o) const
    {
        return scenarioMode == o.scenarioMode && startIndex == o.startIndex && count == o.count;
    }
    bool operator!=(const QALContentsInfo& o) const { return !(*this == o); }
};

using QALContentsPage = QList<QALContentsInfo>;

// Rows of a contents page, and the head rows of a block (scene title and
// table header); the gas block that ends the gas table takes its totals rows
// more (one, or one per currency where the losses are of several).
constexpr int kContentsPageRows = 34;
constexpr int kContentsBlockHead = 3;

// Cuts the selected records (their number per scene, in scene order) into
// contents pages, the gas table ending with `gasTotalsRows` rows of totals
// (at least one). No record gives no page.
APP_EXPORT QList<QALContentsPage> qalPaginateContents(const std::array<int, 6>& countPerScene, int gasTotalsRows = 1);

// The gas totals of the report. The loss and the CO2 are sums of the
// records' own figures; a second-generation record holds its loss in US
// dollars whatever currency it shows, so the sum needs no conversion and is
// shown through the workspace currency like any single loss. First-generation
// losses are in their cameras' currencies: their totals are per currency
// (qal_loss_v0), never lossSum.
struct APP_EXPORT QALGasSum {
    double leakageSum = 0.0;
    double lossSum = 0.0;
    double co2Sum = 0.0;
    Observable<QALLeakQLeakRateUnitType> leakageUnit{QALLeakQLeakRateUnitType::literPerMinute};
    // The last contents page holding a gas block (where the totals row is), -1.
    int gasPageIndex = -1;

    QALGasSum() = default;
    QALGasSum(const QALGasSum& o)
        : leakageSum(o.leakageSum), lossSum(o.lossSum), co2Sum(o.co2Sum), leakageUnit(o.leakageUnit.get()),
          gasPageIndex(o.gasPageIndex)
    {
    }
};
