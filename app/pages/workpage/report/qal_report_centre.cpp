/*
 * Wraps the controller of either device generation in one struct of pointers and callbacks, so
 * that views need not know the controller's type. A single template fills it for both, and the
 * callbacks capture the raw controller pointer, so a centre must not be used after its controller
 * is gone. The struct is a cheap view, not a copy of the data: each callback reads the controller
 * when it is called.
 */
#include "pages/workpage/report/qal_report_centre.h"

#include "cfg/qal_config.h"
#include "data/qal_data_controller.h"
#include "data/qal_data_controller_v0.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"

#include <type_traits>

namespace {

template <class Controller>
QALReportCentre make(Controller* c, bool firstGeneration)
{
    QALReportCentre r;
    r.firstGeneration = firstGeneration;
    // Only the generation flag is set in this case, so callers check valid() before using a
    // pointer or callback.
    if (!c)
        return r;
    r.controller = c;
    r.scrollProgress = &c->reportScrollProgress;
    r.jumping = &c->isJumpingToData;
    r.scroll = c->reportScrollController;
    r.pageNum = [c] { return c->reportPageNum(); };
    r.contentsCount = [c] { return int(c->contentsPages.get().size()); };
    // Null data still adds an item and a null record, which keeps both lists at the same length
    // and index. Callers that need no records pass null.
    r.viewItems = [c](QList<std::shared_ptr<QALBaseData>>* records) {
        QList<QALReportPageItem> items;
        for (const auto& view : c->getViewDataList()) {
            QALReportPageItem item;
            item.displayType = view.displayType;
            if (view.data) {
                item.scene = view.data->scenarioMode.get();
                item.key = c->keyOf(*view.data);
                // An absent key (-1) cannot happen for a view item; the
                // plan keeps the number at 1 all the same.
                item.pageNum = c->selectedDataList.getPageNum(item.scene, item.key) + 1;
            }
            items.append(item);
            if (records)
                records->append(view.data);
        }
        return items;
    };
    r.saveImportedModified = [c](std::function<void(QList<QALSaveFailure>)> done) {
        c->saveImportedModified(std::move(done));
    };
    r.watchPlan = [c](QObject* owner, std::function<void()> changed) {
        c->selectedDataList.orderedList.watch(owner, [changed](const QStringList&) { changed(); });
        c->importedDataMap.watch(owner, [changed](const auto&) { changed(); });
        c->contentsPages.watch(owner, [changed](const auto&) { changed(); });
    };
    r.watchRecord = [](const std::shared_ptr<QALBaseData>& record, std::function<void()> changed,
                       std::vector<QALSubscription>& into) {
        if (!record)
            return;
        into.push_back(record->scenarioMode.watch([changed](const auto&) { changed(); }));
        // Decided at compile time: the first generation's instance contains no camera watch at
        // all.
        if constexpr (std::is_same_v<Controller, QALDataController>) {
            if (auto* v1 = dynamic_cast<QALDataImageV1*>(record.get()))
                into.push_back(v1->uvcCameraConnected.watch([changed](bool) { changed(); }));
        }
    };
    return r;
}

} // namespace

QALReportCentre QALReportCentre::of(bool firstGeneration)
{
    if (firstGeneration)
        return make(QALDataControllerV0::to(), true);
    return make(QALDataController::to(), false);
}

// The setting is read once per call. A centre obtained earlier keeps its generation when the
// setting changes.
QALReportCentre QALReportCentre::current()
{
    return of(QALConfig::analysisType().get() == QALAnalysisType::v0);
}
