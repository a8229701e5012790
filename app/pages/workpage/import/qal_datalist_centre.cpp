/*
 * Adapts the two data controllers, one per device generation, to the single interface that the
 * data list panel uses. One class template is built for both. Most calls go straight to the
 * controller, which holds the lists, filters and flags, so the adapter keeps no state of its own
 * beyond a pointer. Where the record classes differ, in previews and saving, the branch is picked
 * at compile time. A caller gets its adapter from the factory at the end and must check it for
 * null.
 */
#include "pages/workpage/import/qal_datalist_centre.h"

#include "data/qal_data_controller.h"
#include "data/qal_data_controller_v0.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "utils/qal_import_result.h"

#include <QPointer>

namespace {

// Controller and Record must belong together, since records are cast to Record without a check.
// Both controllers need members of the same names, as the forwarding calls below are compiled
// against each of them.
template <class Controller, class Record>
class CentreOf final : public QALDataListCentre {
public:
    explicit CentreOf(Controller* c) : m_c(c) {}

    bool firstGeneration() const override { return std::is_same_v<Record, QALDataImageV0>; }
    QObject* object() const override { return m_c; }

    QALDataList& visibleDataList() override { return m_c->visibleDataList; }
    QALDataList& selectedDataList() override { return m_c->selectedDataList; }
    Observable<double>& importProgress() override { return m_c->importProgress; }
    Observable<bool>& isAllSelected() override { return m_c->isAllSelected; }
    Observable<bool>& isSortAscending() override { return m_c->isSortAscending; }
    Observable<bool>& isTimeFiltered() override { return m_c->isTimeFiltered; }
    Observable<QDateTime>& filterStartDate() override { return m_c->filterStartDate; }
    Observable<QDateTime>& filterEndDate() override { return m_c->filterEndDate; }
    Observable<QDateTime>& filterStartTime() override { return m_c->filterStartTime; }
    Observable<QDateTime>& filterEndTime() override { return m_c->filterEndTime; }
    // Gives the filter flag of a scene by reference, so writing to it changes the controller.
    // There is no default case: valve gives showValve, while base, and a value the switch does not
    // name, ends at showBase.
    Observable<bool>& sceneFlag(QALScenarioSceneModeType scene) override
    {
        switch (scene) {
        case QALScenarioSceneModeType::power:
            return m_c->showPower;
        case QALScenarioSceneModeType::gas:
            return m_c->showGas;
        case QALScenarioSceneModeType::mechanical:
            return m_c->showMechanical;
        case QALScenarioSceneModeType::soundLevelMeter:
            return m_c->showSoundLevelMeter;
        case QALScenarioSceneModeType::valve:
            return m_c->showValve;
        case QALScenarioSceneModeType::base:
            break;
        }
        return m_c->showBase;
    }
    Observable<QString>& filterText() override { return m_c->filterText; }
    Observable<QALImportedDataFilterType>& filterType() override { return m_c->filterType; }
    QDateTime now() const override { return m_c->clock(); }

    int importedLength() const override { return m_c->importedLength(); }
    // The observer's argument is dropped, so the callback learns only that the map changed and has
    // to read the records again. The watch ends through the returned subscription, which the
    // caller must keep.
    QALSubscription watchImported(std::function<void()> fn) override
    {
        return m_c->importedDataMap.watch([fn = std::move(fn)](const auto&) { fn(); });
    }
    std::shared_ptr<QALBaseData> record(const QString& key) const override { return m_c->recordOf(key); }
    // The cast is unchecked: the record has to come from the same generation as this adapter, for
    // example from record() above.
    Observable<QString>& showName(QALBaseData& record) override { return static_cast<Record&>(record).showName; }
    bool isModified(const QALBaseData& record) const override
    {
        return static_cast<const Record&>(record).isModified;
    }
    // Fills at most one of the two paths. A first-generation drone video gives videoPath, other
    // drone data its camera photo, and a record of another device the thumbnail file in its data
    // folder.
    QALPreviewSource preview(const QALBaseData& base) const override
    {
        const auto& r = static_cast<const Record&>(base);
        QALPreviewSource p;
        // The branch not taken is never instantiated, so each may use members that only its own
        // record class has. The play mark is set here alone, for videos outside the valve scene.
        if constexpr (std::is_same_v<Record, QALDataImageV1>) {
            p.imagePath = r.getThumbnailPath();
            p.playMark = r.dataFileType == QALDataFileType::video &&
                         r.scenarioMode.get() != QALScenarioSceneModeType::valve;
        } else {
            if (r.deviceType != QALDeviceType::drone)
                p.imagePath = QALBaseData::joinPath(r.dataDir, QStringLiteral(".thumbnail.jpg"));
            else if (r.dataFileType == QALDataFileType::video)
                p.videoPath = r.getVideoPath();
            else
                p.imagePath = r.getCameraPhoto();
        }
        return p;
    }
    // The second generation hands its result over through a callback. The first saves within the
    // call, so done runs before this function returns; callers must have their state ready
    // beforehand.
    void saveRecord(const std::shared_ptr<QALBaseData>& base, std::function<void(bool, QString)> done) override
    {
        auto r = std::static_pointer_cast<Record>(base);
        if constexpr (std::is_same_v<Record, QALDataImageV1>) {
            r->saveData([done](bool ok, const QString& error) { done(ok, error); });
        } else {
            QString error;
            const bool ok = r->saveData(&error);
            done(ok, error);
        }
    }

    void selectAll() override { m_c->selectAll(); }
    void selectNone() override { m_c->selectNone(); }
    void updateOrderedSelectedList() override { m_c->updateOrderedSelectedList(); }
    void updateFilterWithTime(bool clearFilter) override { m_c->updateFilterWithTime(clearFilter); }
    void updateFilterWithScene() override { m_c->updateFilterWithScene(); }
    void updateFilterWithText() override { m_c->updateFilterWithText(); }
    bool isSelectedModified() const override { return m_c->isSelectedModified(); }
    QStringList selectedKeys() const override { return m_c->selectedKeys(); }
    void saveSelected(std::function<void(QList<QALSaveFailure>)> done) override { m_c->saveSelected(std::move(done)); }
    void deleteSelected(const QSet<QString>& keep) override { m_c->deleteSelected(keep); }
    void removeData(const QString& key, QALScenarioSceneModeType scene) override { m_c->removeData(key, scene); }
    bool importBatch(const QStringList& paths, std::function<void(QList<QALImportResult>)> done) override
    {
        return m_c->importBatch(paths, std::move(done));
    }

private:
    // Not owned, and not cleared when the controller goes away; object() lets a panel track its
    // lifetime.
    Controller* m_c;
};

} // namespace

// Each call makes a new adapter, but adapters of one generation share the same controller and so
// see the same lists and filters. Null means no controller was available at the time of the call.
std::shared_ptr<QALDataListCentre> QALDataListCentre::of(bool firstGeneration)
{
    if (firstGeneration) {
        if (auto* c = QALDataControllerV0::to())
            return std::make_shared<CentreOf<QALDataControllerV0, QALDataImageV0>>(c);
        return nullptr;
    }
    if (auto* c = QALDataController::to())
        return std::make_shared<CentreOf<QALDataController, QALDataImageV1>>(c);
    return nullptr;
}
