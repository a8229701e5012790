#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "data/qal_data_list.h"
#include "utils/qal_import_result.h"
#include "utils/qal_observable.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QALBaseData;
class QObject;
struct QALSaveFailure;

// What the preview of a record shows.
struct QALPreviewSource {
    QString imagePath; // picture file, cover-scaled; empty: none
    QString videoPath; // a video whose first frame is the preview
    bool playMark = false;
};

// The data controller of one device generation as the data list panel sees
// it: every screen of the panel is written once against this and built for
// either generation.
class APP_EXPORT QALDataListCentre {
public:
    virtual ~QALDataListCentre() = default;

    // The registered controller of the generation; null before start-up
    // registered one.
    static std::shared_ptr<QALDataListCentre> of(bool firstGeneration);

    virtual bool firstGeneration() const = 0;
    // The controller object (panels hold it weakly).
    virtual QObject* object() const = 0;

    virtual QALDataList& visibleDataList() = 0;
    virtual QALDataList& selectedDataList() = 0;
    virtual Observable<double>& importProgress() = 0;
    virtual Observable<bool>& isAllSelected() = 0;
    virtual Observable<bool>& isSortAscending() = 0;
    virtual Observable<bool>& isTimeFiltered() = 0;
    virtual Observable<QDateTime>& filterStartDate() = 0;
    virtual Observable<QDateTime>& filterEndDate() = 0;
    virtual Observable<QDateTime>& filterStartTime() = 0;
    virtual Observable<QDateTime>& filterEndTime() = 0;
    virtual Observable<bool>& sceneFlag(QALScenarioSceneModeType scene) = 0;
    virtual Observable<QString>& filterText() = 0;
    virtual Observable<QALImportedDataFilterType>& filterType() = 0;
    virtual QDateTime now() const = 0;

    virtual int importedLength() const = 0;
    [[nodiscard]] virtual QALSubscription watchImported(std::function<void()> fn) = 0;
    virtual std::shared_ptr<QALBaseData> record(const QString& key) const = 0;
    virtual Observable<QString>& showName(QALBaseData& record) = 0;
    virtual bool isModified(const QALBaseData& record) const = 0;
    virtual QALPreviewSource preview(const QALBaseData& record) const = 0;
    // Saves one record; `done(ok, error)` once, on the event loop or at once.
    virtual void saveRecord(const std::shared_ptr<QALBaseData>& record,
                            std::function<void(bool, QString)> done) = 0;

    virtual void selectAll() = 0;
    virtual void selectNone() = 0;
    virtual void updateOrderedSelectedList() = 0;
    virtual void updateFilterWithTime(bool clearFilter) = 0;
    virtual void updateFilterWithScene() = 0;
    virtual void updateFilterWithText() = 0;
    virtual bool isSelectedModified() const = 0;
    // Every selected key, those the filters hide included.
    virtual QStringList selectedKeys() const = 0;
    virtual void saveSelected(std::function<void(QList<QALSaveFailure>)> done) = 0;
    virtual void deleteSelected(const QSet<QString>& keep) = 0;
    virtual void removeData(const QString& key, QALScenarioSceneModeType scene) = 0;
    // False, with nothing done, while another batch runs.
    virtual bool importBatch(const QStringList& paths, std::function<void(QList<QALImportResult>)> done) = 0;
};
