#pragma once

#include "app/app_export.h"
#include "cfg/qal_common_type.h"
#include "data/qal_contents_info.h"
#include "data/qal_data_list.h"
#include "data/qal_record_map.h"
#include "utils/qal_import_result.h"
#include "utils/qal_observable.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>

class QALBaseData;
class QALDataImageV0;
class QALDataImageV1;
class QALReportScrollController;
class QObject;
class QTimer;

// Sets the default work directory when none is configured, then empties the
// work directory. Only a folder the application created (and marked) is ever
// emptied; a non-empty folder that is not ours is left as it is, and logged.
APP_EXPORT void qalPrepareWorkDirectory();

// One page of the report's detail pages: a record and which of its pages.
template <class Record>
struct QALDataViewImage {
    std::shared_ptr<Record> data;
    QALDisplayType displayType = QALDisplayType::none;
};
using QALDataViewImageV1 = QALDataViewImage<QALDataImageV1>;
// First-generation records have one page each (displayType stays none).
using QALDataViewImageV0 = QALDataViewImage<QALDataImageV0>;

// A record's save that failed, with its reason.
struct APP_EXPORT QALSaveFailure {
    QString key;
    QString error;
};

// Tells the user (a toast naming the records) and the log (each record with
// its reason) that saves failed. Every place that saves records reports
// through here, so the text and its translation are the same everywhere.
APP_EXPORT void qalReportSaveFailures(const QList<QALSaveFailure>& failures);

// Held by whoever runs an import batch; the batch ends when the last copy is
// dropped. Null when another batch is running.
using QALImportBatchGuard = std::shared_ptr<void>;

// The data centre of one device generation: the imported records, the keys of
// those that pass the filters (visibleDataList) and of those also selected for
// the report (selectedDataList, whose orderedList is the report order), the
// filters, the contents pages and the report scrolling. QALDataController and
// QALDataControllerV0 are this class over their record type.
//
// Identity: a record is held under one key everywhere (maps, key lists,
// selection, page numbers): the measurement's file name after import, which is
// also the name of its folder; QALDataList::keyOf(record) gives it. The show
// name is only displayed.
//
// Everything runs on the event loop; watchers run synchronously, so a change
// of a record's selection has updated the lists and the contents pages when
// its setter returns.
template <class Record>
class APP_EXPORT QALDataCentre {
public:
    using RecordPtr = std::shared_ptr<Record>;
    using RecordMap = QALRecordMap<Record>;
    using ViewItem = QALDataViewImage<Record>;
    using ImportDone = std::function<void(QALQdatFileImportErrorCode)>;
    using SaveDone = std::function<void(QList<QALSaveFailure> failures)>;

    virtual ~QALDataCentre();
    QALDataCentre(const QALDataCentre&) = delete;
    QALDataCentre& operator=(const QALDataCentre&) = delete;

    // ---- state ----
    // Data folder of the measurement being imported.
    QString importDataDir;
    // Share 0..1 of the running import batch done.
    Observable<double> importProgress{0.0};
    // An import (single or batch) is running.
    Observable<bool> isImporting{false};
    Observable<bool> isAllSelected{false};
    // Order of the sorted scene lists (false: descending).
    Observable<bool> isSortAscending{false};
    // Time filter: the dates of the first two with the times of day of the
    // last two.
    Observable<QDateTime> filterStartDate, filterEndDate, filterStartTime, filterEndTime;
    Observable<bool> isTimeFiltered{false};
    Observable<bool> showBase{true}, showPower{true}, showGas{true}, showMechanical{true},
        showSoundLevelMeter{true}, showValve{true};
    Observable<QString> filterText;
    Observable<QALImportedDataFilterType> filterType{QALImportedDataFilterType::all};
    // The imported records by key, in import order.
    Observable<RecordMap> importedDataMap;
    // Records imported since the last refresh().
    RecordMap newDataMap;
    QALDataList visibleDataList;
    QALDataList selectedDataList;
    Observable<QList<QALContentsPage>> contentsPages;
    // The report page list's scroll position (attach its scroll bar).
    QALReportScrollController* reportScrollController = nullptr;
    // Report scroll position 0..1, written by scrolling and by the sliding bar.
    Observable<double> reportScrollProgress{0.0};
    // The report animates to a record (its pages show a blank body).
    Observable<bool> isJumpingToData{false};

    // ---- counts ----
    int importedLength() const { return importedDataMap.get().size(); }
    int visibleLength() const { return visibleDataList.length(); }
    int selectedLength() const { return selectedDataList.length(); }
    // Image / video records, imported and of the running batch together.
    int importedImgDataNums() const;
    int importedVideoDataNums() const;

    // ---- records ----
    RecordPtr recordOf(const QString& key) const { return importedDataMap.get().value(key); }
    static QString keyOf(const Record& record);
    // Keys of every selected record, those the filters hide included.
    QStringList selectedKeys() const;

    // ---- order and filters ----
    void updateOrderedVisibleList();
    void updateOrderedSelectedList();
    // Rebuilds both key lists from the records and the filters.
    void updateFilter();
    // Time and scene filters back to their start (the text filter stays).
    void clearFilter();
    void updateFilterWithScene();
    // Matches filterText against the field filterType names; kinds this
    // generation does not have keep the previous result.
    void updateFilterWithText();
    // The time filter on (or off with clearFilter); the four date-times are
    // written before.
    void updateFilterWithTime(bool clearFilter = false);

    // ---- selection ----
    void selectAll();
    void selectNone();
    void updateAllSelectedState();
    // One record's selection changed: its key joins or leaves the selected
    // scene lists, the report order and the contents pages follow.
    void updateContentDataList(QALScenarioSceneModeType scene, const QString& key, bool selected);

    // ---- report ----
    // The report's detail pages in report order, made anew at each call.
    QList<ViewItem> getViewDataList() const;
    // Cover, contents pages and detail pages; 1 with no contents page.
    int reportPageNum() const;
    // Recomputes contentsPages from the selected scene lists.
    void updateContensInfo();
    QALGasSum getGasSum() const;
    // Leak rate of the selected gas records in the configured unit.
    double getRealtimeGasLeakSum() const;

    // ---- import ----
    // Imports one measurement; `done` gets the code on the event loop or at
    // once. Imports never overlap: a call while another import runs waits
    // for it. On ok the record waits in newDataMap for refresh().
    void importData(const QString& path, ImportDone done);
    // Starts an import batch unless one runs (null then: show the user
    // importBusyText()).
    // The panel, the project and the device download each hold one while
    // they import, so that their batches never mix.
    QALImportBatchGuard tryBeginImportBatch();
    bool isBatchRunning() const { return !m_batch.expired(); }
    // The message for a batch refused because another one runs (translated
    // when shown).
    static QString importBusyText() { return QStringLiteral("正在导入, 请稍后再试"); }
    // A whole batch: each path in turn (importProgress i / n before the
    // i-th), then one refresh(). `done` gets every failure in path order.
    // False, with nothing done, when another batch runs.
    bool importBatch(const QStringList& paths, std::function<void(QList<QALImportResult>)> done);
    // The work drive has at least 1 GiB free (or cannot tell).
    bool checkWorkDiskFreeSpace() const;

    // ---- lifecycle ----
    // Merges newDataMap into importedDataMap; the first record merged into
    // an empty workspace sets the device (and second generation: currency,
    // temperature and gas units) settings.
    void refresh();
    // Removes one record (second generation: also its unpacked folder).
    void removeData(const QString& key, QALScenarioSceneModeType scene);
    // Removes every selected record (hidden ones too) but those of `keep`
    // (records whose save failed, say).
    void deleteSelected(const QSet<QString>& keep = {});
    // Removes every record.
    void clearImported();
    // Saves the selected modified / every modified record, one after the
    // other, and goes on past a failure; `done` gets the failures (the
    // failed records stay modified and in place).
    void saveSelected(SaveDone done);
    void saveImportedModified(SaveDone done);
    bool isImportedModified() const;
    bool getImportedModified() const { return isImportedModified(); }
    bool isSelectedModified() const;

    // ---- start-up and scrolling ----
    // Empties the work directory (only a folder the application owns) and
    // wires the watchers. Returns the controller.
    void initCentre();
    // Rescales reportScrollProgress after the report's content changed.
    void updateReportControllerPorgress();
    // Scrolls the report to the record's first page (no-op when the record
    // has no page here).
    void jumpToRecord(const QALBaseData* record);
    // Offset of the page `pageIndex` (0: cover) at the zoom in percent.
    static double pageOffset(int pageIndex, double zoomPercent);

    // Report page height at 100 %, and the scroll timings.
    static constexpr double kReportPageHeight = 2079.0;
    static constexpr int kScrollDebounceMs = 100;
    static constexpr int kJumpAnimationMs = 500;
    static constexpr qint64 kMinFreeBytes = qint64(1) << 30;
    static constexpr int kMaxImages = 100;
    static constexpr int kMaxVideos = 50;

    // Tests: the clock behind "now".
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

protected:
    explicit QALDataCentre(QObject* self);

    // The generation's own import of one path; must call `done` exactly once.
    virtual void runImport(const QString& path, ImportDone done) = 0;
    // A batch announces the path it imports next, so that slow work that
    // depends on nothing else (unpacking) can start early.
    virtual void prefetch(const QString&) {}
    // Merge step for settings taken from records.
    virtual void takeSettingsFromFirstRecord(Record& record) = 0;
    virtual void takeGasSettings(Record&) {}
    virtual void clearModified(Record& record) = 0;
    // Second generation deletes the unpacked folder of a removed record.
    virtual void releaseRecordFiles(Record& record) = 0;
    // Disposes the players of a removed record.
    virtual void releasePlayers(Record& record) = 0;
    // Saves one record; `done` once with ok and the reason.
    virtual void saveRecord(const RecordPtr& record, std::function<void(bool ok, const QString& error)> done) = 0;
    // The sort flag of the generation on screen decides for both controllers.
    virtual bool sortAscendingInUse() const = 0;
    // Second generation: infrared and valve pages.
    virtual void appendViewItems(const RecordPtr& record, QList<ViewItem>& items) const = 0;
    virtual double leakRateInConfiguredUnit(const Record& record) const = 0;
    // Rows the gas totals of the contents take: one per currency of the
    // selected gas records where their losses are not converted.
    virtual int gasTotalsRows() const { return 1; }

    // Checks the name an outside file gives a measurement before it names a
    // folder: a plain name of at most 200 characters, no control characters.
    static bool isUsableName(const QString& name);
    bool keyTaken(const QString& key) const;
    void forgetRecord(const RecordPtr& record);

    QObject* m_self;

private:
    bool matchesFilter(const Record& record) const;
    bool sceneShown(QALScenarioSceneModeType scene) const;
    void watchRecord(const QString& key, const RecordPtr& record);
    void applyTextFilter();
    void startNextImport();
    void saveEach(QList<RecordPtr> records, int index, QList<QALSaveFailure> failures, SaveDone done);
    void runBatch(QStringList paths, int index, QList<QALImportResult> results, QALImportBatchGuard guard,
                  std::function<void(QList<QALImportResult>)> done);

    std::map<QString, QALSubscription> m_recordWatchers;
    std::deque<std::pair<QString, ImportDone>> m_importQueue;
    bool m_importRunning = false;
    std::weak_ptr<void> m_batch;
    QTimer* m_scrollDebounce = nullptr;
    QALSubscription m_doubleClick;
    std::vector<QALSubscription> m_ownWatchers;
};

extern template class QALDataCentre<QALDataImageV1>;
extern template class QALDataCentre<QALDataImageV0>;
