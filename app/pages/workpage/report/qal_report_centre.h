#pragma once

#include "app/app_export.h"
#include "data/qal_data_centre.h"
#include "pages/workpage/report/page/qal_report_page_plan.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QALBaseData;

// What the report views read of the data centre of one device generation,
// so that one view serves both generations. Every member is null when no
// controller of that generation is registered.
struct APP_EXPORT QALReportCentre {
    QObject* controller = nullptr;
    Observable<double>* scrollProgress = nullptr;
    Observable<bool>* jumping = nullptr;
    QALReportScrollController* scroll = nullptr;
    bool firstGeneration = false;

    std::function<int()> pageNum;
    std::function<int()> contentsCount;
    // The view items and their records, read together.
    std::function<QList<QALReportPageItem>(QList<std::shared_ptr<QALBaseData>>* records)> viewItems;
    std::function<void(std::function<void(QList<QALSaveFailure>)>)> saveImportedModified;
    // Calls `changed` (owned by `owner`) whenever the page plan may differ:
    // selection and report order, imported records, contents pages.
    std::function<void(QObject* owner, std::function<void()> changed)> watchPlan;
    // Watches what of one record decides its pages (scene; second
    // generation also the infrared flag) until the subscriptions go.
    std::function<void(const std::shared_ptr<QALBaseData>& record, std::function<void()> changed,
                       std::vector<QALSubscription>& into)>
        watchRecord;

    bool valid() const { return controller != nullptr; }

    // The registered controller of that generation.
    static QALReportCentre of(bool firstGeneration);
    // The generation in use (QALConfig::analysisType).
    static QALReportCentre current();
};
