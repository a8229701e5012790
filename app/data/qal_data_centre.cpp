/*
 * Holds the imported records of one generation and derives from them the visible list, the
 * selected list and the contents pages of the report. Imports run one at a time from a queue and
 * collect in newDataMap until refresh merges them into importedDataMap, where each record gets a
 * watcher that carries changes of isSelected into the lists. Filters rebuild the lists from flags
 * on the records, and the contents pages follow the selected list. Work that answers later holds a
 * QPointer to the owning object, because the callbacks capture this and may arrive after the owner
 * is gone.
 */
#include "data/qal_data_centre.h"

#include "cfg/qal_config.h"
#include "data/qal_disk_space.h"
#include "data/qal_report_scroll_controller.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "utils/qal_constant.h"
#include "utils/qal_functions.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_import_result.h"
#include "utils/qal_logger.h"
#include "utils/qal_tr.h"

#include <QEasingCurve>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// A date-time text of a record as ISO-8601, the date and time separated by a
// blank or a T; local time unless the text names a zone.
QDateTime parseRecordTime(const QString& text)
{
    QString iso = text.trimmed();
    const int blank = int(iso.indexOf(QLatin1Char(' ')));
    // In an ISO date such as 2024-05-01 the first ten characters are the date, so only a blank at
    // index 10 separates date and time. Trimming comes first, as leading blanks would shift that
    // index.
    if (blank == 10)
        iso[blank] = QLatin1Char('T');
    QDateTime t = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(iso, Qt::ISODate);
    return t;
}

QDateTime combine(const QDateTime& date, const QDateTime& time)
{
    // Takes the day from one value and the clock time from the other, and drops the milliseconds,
    // so a bound lies on a whole second.
    return QDateTime(date.date(), QTime(time.time().hour(), time.time().minute(), time.time().second()),
                     Qt::LocalTime);
}

// Lets the filter code shared by both generations compile: the branch for the other type is
// discarded, so only QALDataImageV0 needs the member. The empty text returned otherwise contains
// no search text.
template <class Record>
QString fieldFaultSite(const Record& r)
{
    if constexpr (std::is_same_v<Record, QALDataImageV0>)
        return r.faultSite.get();
    else
        return QString();
}

} // namespace

void qalReportSaveFailures(const QList<QALSaveFailure>& failures)
{
    if (failures.isEmpty())
        return;
    // A failure without a key adds its error to the log line but no name to the toast. The toast
    // falls back to the first error only when no failure has a key.
    QStringList names;
    QStringList reasons;
    for (const QALSaveFailure& f : failures) {
        if (!f.key.isEmpty())
            names << f.key;
        reasons << (f.key.isEmpty() ? f.error : f.key + QStringLiteral(" (") + f.error + QLatin1Char(')'));
    }
    QALLoggerManager::error(QStringLiteral("保存失败: ") + reasons.join(QStringLiteral("; ")));
    // The names may be many: the toast stays long enough to read them.
    const QString detail = names.isEmpty() ? failures.first().error : names.join(QStringLiteral(", "));
    QALToastUtil::showText(qalTr(QStringLiteral("保存失败：")) + detail, 5000);
}

template <class Record>
QALDataCentre<Record>::QALDataCentre(QObject* self) : m_self(self)
{
    // The clock is read once, so that the four filter bounds start out equal.
    const QDateTime now = QDateTime::currentDateTime();
    filterStartDate.set(now);
    filterEndDate.set(now);
    filterStartTime.set(now);
    filterEndTime.set(now);
    reportScrollController = new QALReportScrollController(self);
}

template <class Record>
QALDataCentre<Record>::~QALDataCentre()
{
    // The watcher callbacks capture this and raw record pointers, so the watchers go before the
    // members they work on are destroyed.
    m_recordWatchers.clear();
}

template <class Record>
QString QALDataCentre<Record>::keyOf(const Record& record)
{
    return QALDataList::keyOf(record);
}

// Counts merged records and those still waiting in newDataMap for refresh; each comparison adds 0
// or 1.
template <class Record>
int QALDataCentre<Record>::importedImgDataNums() const
{
    int n = 0;
    for (const RecordPtr& r : importedDataMap.get().records())
        n += r->dataFileType == QALDataFileType::image;
    for (const RecordPtr& r : newDataMap.records())
        n += r->dataFileType == QALDataFileType::image;
    return n;
}

template <class Record>
int QALDataCentre<Record>::importedVideoDataNums() const
{
    int n = 0;
    for (const RecordPtr& r : importedDataMap.get().records())
        n += r->dataFileType == QALDataFileType::video;
    for (const RecordPtr& r : newDataMap.records())
        n += r->dataFileType == QALDataFileType::video;
    return n;
}

// Goes by the isSelected flag over the whole map, so a selected record that a filter hides is
// included here although selectedDataList leaves it out.
template <class Record>
QStringList QALDataCentre<Record>::selectedKeys() const
{
    QStringList keys;
    const RecordMap& map = importedDataMap.get();
    for (const QString& key : map.keys()) {
        if (map.value(key)->isSelected.get())
            keys << key;
    }
    return keys;
}

// ---- order and filters ------------------------------------------------------------------------

template <class Record>
void QALDataCentre<Record>::updateOrderedVisibleList()
{
    visibleDataList.updateOrderedList(sortAscendingInUse());
}

template <class Record>
void QALDataCentre<Record>::updateOrderedSelectedList()
{
    selectedDataList.updateOrderedList(sortAscendingInUse());
}

template <class Record>
bool QALDataCentre<Record>::sceneShown(QALScenarioSceneModeType scene) const
{
    switch (scene) {
    case QALScenarioSceneModeType::base:
        return showBase.get();
    case QALScenarioSceneModeType::power:
        return showPower.get();
    case QALScenarioSceneModeType::gas:
        return showGas.get();
    case QALScenarioSceneModeType::mechanical:
        return showMechanical.get();
    case QALScenarioSceneModeType::soundLevelMeter:
        return showSoundLevelMeter.get();
    case QALScenarioSceneModeType::valve:
        return showValve.get();
    }
    return true;
}

template <class Record>
bool QALDataCentre<Record>::matchesFilter(const Record& record) const
{
    if (!sceneShown(record.scenarioMode.get()))
        return false;
    // The time filter hides only records whose time can be read. A record with an unreadable date
    // passes on and is judged by the text search alone.
    if (isTimeFiltered.get()) {
        const QDateTime t = parseRecordTime(record.dateTime.get());
        if (t.isValid()) {
            const QDateTime start = combine(filterStartDate.get(), filterStartTime.get());
            const QDateTime end = combine(filterEndDate.get(), filterEndTime.get());
            if (!QALFunctions::timeBetween(t, start, end))
                return false;
        }
    }
    return record.isFilterVisible.get();
}

// Rebuilds both lists from nothing but leaves isSelected alone, so a selected record that was
// hidden returns to the selection once the filter lets it through. The ordered lists come first,
// because updateAllSelectedState reads the visible one and the contents blocks index the selected
// one.
template <class Record>
void QALDataCentre<Record>::updateFilter()
{
    visibleDataList.clear();
    selectedDataList.clear();
    const RecordMap& map = importedDataMap.get();
    for (const QString& key : map.keys()) {
        const RecordPtr r = map.value(key);
        if (!matchesFilter(*r))
            continue;
        visibleDataList.addScenarioSceneModeKey(r->scenarioMode.get(), key);
        if (r->isSelected.get())
            selectedDataList.addScenarioSceneModeKey(r->scenarioMode.get(), key);
    }
    updateOrderedVisibleList();
    updateOrderedSelectedList();
    updateContensInfo();
    updateAllSelectedState();
}

// The text search stays in force: its result lives in the isFilterVisible flags, which are not
// touched here and which updateFilter reads again.
template <class Record>
void QALDataCentre<Record>::clearFilter()
{
    const QDateTime now = clock();
    filterStartDate.set(now);
    filterEndDate.set(now);
    filterStartTime.set(now);
    filterEndTime.set(now);
    isTimeFiltered.set(false);
    showBase.set(true);
    showPower.set(true);
    showGas.set(true);
    showMechanical.set(true);
    showValve.set(true);
    updateFilter();
}

template <class Record>
void QALDataCentre<Record>::updateFilterWithScene()
{
    for (const RecordPtr& r : importedDataMap.get().records())
        r->isSceneVisible.set(sceneShown(r->scenarioMode.get()));
    updateFilter();
}

// Only sets the isFilterVisible flags; the lists change when updateFilter runs next. The search is
// a case-sensitive substring match, and an empty text shows every record again.
template <class Record>
void QALDataCentre<Record>::applyTextFilter()
{
    const QString text = filterText.get();
    constexpr bool v1 = std::is_same_v<Record, QALDataImageV1>;
    for (const RecordPtr& r : importedDataMap.get().records()) {
        if (text.isEmpty()) {
            r->isFilterVisible.set(true);
            continue;
        }
        const auto has = [&](const QString& field) { return field.contains(text, Qt::CaseSensitive); };
        switch (filterType.get()) {
        case QALImportedDataFilterType::all:
            if constexpr (v1)
                r->isFilterVisible.set(has(r->showName.get()) || has(r->dateTime.get()) || has(r->assertName.get())
                                       || has(r->assertId.get()) || has(r->description.get()));
            else
                r->isFilterVisible.set(has(r->showName.get()) || has(r->dateTime.get()) || has(r->description.get())
                                       || has(fieldFaultSite(*r)));
            break;
        case QALImportedDataFilterType::fileName:
            r->isFilterVisible.set(has(r->showName.get()));
            break;
        case QALImportedDataFilterType::testTime:
            r->isFilterVisible.set(has(r->dateTime.get()));
            break;
        case QALImportedDataFilterType::markDescription:
            r->isFilterVisible.set(has(r->description.get()));
            break;
        case QALImportedDataFilterType::assertName:
            if constexpr (v1)
                r->isFilterVisible.set(has(r->assertName.get()));
            break;
        case QALImportedDataFilterType::assertId:
            if constexpr (v1)
                r->isFilterVisible.set(has(r->assertId.get()));
            break;
        case QALImportedDataFilterType::faultSite:
            if constexpr (!v1)
                r->isFilterVisible.set(has(fieldFaultSite(*r)));
            break;
        }
    }
}

template <class Record>
void QALDataCentre<Record>::updateFilterWithText()
{
    applyTextFilter();
    updateFilter();
}

// Passing false switches the time filter on with the bounds now set; passing true switches it off
// and keeps the bounds.
template <class Record>
void QALDataCentre<Record>::updateFilterWithTime(bool clear)
{
    isTimeFiltered.set(!clear);
    updateFilter();
}

// ---- selection --------------------------------------------------------------------------------

template <class Record>
void QALDataCentre<Record>::selectAll()
{
    const RecordMap& map = importedDataMap.get();
    // Only visible records are touched. Setting the flag runs the watcher from watchRecord, which
    // puts the key into selectedDataList and rebuilds the contents pages, so no list is filled
    // here.
    for (const QString& key : visibleDataList.orderedList.get()) {
        if (const RecordPtr r = map.value(key))
            r->isSelected.set(true);
    }
    updateOrderedSelectedList();
    updateOrderedVisibleList();
    updateAllSelectedState();
}

template <class Record>
void QALDataCentre<Record>::selectNone()
{
    const RecordMap& map = importedDataMap.get();
    for (const QString& key : visibleDataList.orderedList.get()) {
        if (const RecordPtr r = map.value(key))
            r->isSelected.set(false);
    }
    updateOrderedSelectedList();
    updateOrderedVisibleList();
    updateAllSelectedState();
}

template <class Record>
void QALDataCentre<Record>::updateAllSelectedState()
{
    const QStringList& visible = visibleDataList.orderedList.get();
    // Without this case an empty list would compare 0 with 0 and count as fully selected.
    if (visible.isEmpty()) {
        isAllSelected.set(false);
        return;
    }
    const RecordMap& map = importedDataMap.get();
    int selected = 0;
    for (const QString& key : visible) {
        const RecordPtr r = map.value(key);
        // A key without a record adds 0, so it counts as not selected. With three visible keys and
        // two selected records the sum is 2 and the state is false.
        selected += r && r->isSelected.get();
    }
    isAllSelected.set(selected == visible.size());
}

template <class Record>
void QALDataCentre<Record>::updateContentDataList(QALScenarioSceneModeType scene, const QString& key, bool selected)
{
    // A hidden record joins the selection when the filter lets it through.
    const RecordPtr r = importedDataMap.get().value(key);
    const bool shown = r && visibleDataList.containsKey(key);
    selectedDataList.updateContentDataList(scene, key, selected && shown);
    // The contents blocks index orderedList, so it must follow at once.
    updateOrderedSelectedList();
    updateContensInfo();
    updateAllSelectedState();
}

template <class Record>
void QALDataCentre<Record>::watchRecord(const QString& key, const RecordPtr& record)
{
    // The callback holds a plain pointer, so the watcher does not keep its own record alive. In
    // return the entry must go whenever the record leaves the map, as removeData, deleteSelected
    // and clearImported see to. Watching a key again replaces its former entry.
    Record* raw = record.get();
    m_recordWatchers[key] = record->isSelected.watch([this, key, raw](const bool& selected) {
        updateContentDataList(raw->scenarioMode.get(), key, selected);
    });
}

// ---- report -----------------------------------------------------------------------------------

template <class Record>
QList<typename QALDataCentre<Record>::ViewItem> QALDataCentre<Record>::getViewDataList() const
{
    QList<ViewItem> items;
    const RecordMap& map = importedDataMap.get();
    for (const QString& key : selectedDataList.orderedList.get()) {
        const RecordPtr r = map.value(key);
        if (!r)
            continue;
        // The record's own item comes before whatever appendViewItems adds for it. reportPageNum
        // counts each item as one page, and jumpToRecord relies on this order to find the record's
        // first page.
        items.append(ViewItem{r, QALDisplayType::none});
        appendViewItems(r, items);
    }
    return items;
}

template <class Record>
int QALDataCentre<Record>::reportPageNum() const
{
    const int contents = int(contentsPages.get().size());
    if (contents == 0)
        return 1;
    // The added 1 is the page in front of the contents, which jumpToRecord skips as well. Two
    // contents pages and five view items make 2 + 5 + 1 = 8 pages.
    return contents + int(getViewDataList().size()) + 1;
}

template <class Record>
void QALDataCentre<Record>::updateContensInfo()
{
    // The counts stand in the order of the scene values 0 to 5. qalPaginateContents numbers its
    // blocks through the scenes in that order, so selectedDataList.orderedList must list the
    // scenes in the same order for startIndex to hit the right records.
    std::array<int, 6> counts{};
    for (int s = 0; s < 6; ++s)
        counts[size_t(s)] = int(selectedDataList.sceneList(QALScenarioSceneModeType(s)).get().size());
    QList<QALContentsPage> pages = qalPaginateContents(counts, gasTotalsRows());
    contentsPages.update([&](QList<QALContentsPage>& p) { p = std::move(pages); });
}

template <class Record>
QALGasSum QALDataCentre<Record>::getGasSum() const
{
    QALGasSum sum;
    const QStringList& ordered = selectedDataList.orderedList.get();
    const RecordMap& map = importedDataMap.get();
    const QList<QALContentsPage>& pages = contentsPages.get();
    for (int j = 0; j < pages.size(); ++j) {
        for (const QALContentsInfo& block : pages[j]) {
            // A block with count 0 shows no records, so it must not move gasPageIndex to its page.
            if (block.count <= 0)
                continue;
            // The pages and the ordered list are updated in separate steps and can disagree for a
            // moment. A block starting at 31 with 4 rows needs 35 entries; with fewer it is logged
            // and left out instead of being read past the end.
            if (ordered.size() < block.startIndex + block.count) {
                QALLoggerManager::warning(QStringLiteral("统一数据列表长度不足: %1, 需要访问到: %2, 模式: %3")
                                              .arg(ordered.size())
                                              .arg(block.startIndex + block.count)
                                              .arg(qalLabel(block.scenarioMode)));
                continue;
            }
            if (block.scenarioMode != QALScenarioSceneModeType::gas)
                continue;
            // Overwritten by each later gas block, so the last page with gas rows remains.
            sum.gasPageIndex = j;
            for (int i = block.startIndex; i < block.startIndex + block.count; ++i) {
                const RecordPtr r = map.value(ordered[i]);
                if (!r)
                    continue;
                // The unit is taken from the configuration while the sum is still 0 and stays as
                // it is once a rate other than 0 has been added.
                if (sum.leakageSum == 0.0)
                    sum.leakageUnit.set(QALConfig::gasLeakageUnit().get());
                sum.leakageSum += leakRateInConfiguredUnit(*r);
                sum.lossSum += r->economicLoss.get();
                sum.co2Sum += r->co2Emission.get();
            }
        }
    }
    return sum;
}

template <class Record>
double QALDataCentre<Record>::getRealtimeGasLeakSum() const
{
    double sum = 0.0;
    const RecordMap& map = importedDataMap.get();
    // Reads the scene's own list rather than the contents blocks, so the sum does not depend on
    // how the pages are cut.
    for (const QString& key : selectedDataList.gasList.get()) {
        if (const RecordPtr r = map.value(key))
            sum += leakRateInConfiguredUnit(*r);
    }
    return sum;
}

// ---- import -----------------------------------------------------------------------------------

template <class Record>
bool QALDataCentre<Record>::checkWorkDiskFreeSpace() const
{
    const qint64 free = IQALDiskSpace::current().freeBytes(QALConfig::workdirPath().get());
    QALLoggerManager::info(QStringLiteral("checkWorkDiskFreeSpace ") + QString::number(free));
    // A negative figure, which is no real amount of free space, lets the import go ahead rather
    // than blocking it.
    return free < 0 || free >= kMinFreeBytes;
}

template <class Record>
bool QALDataCentre<Record>::isUsableName(const QString& name)
{
    // The test for blank names also guards name.back() below, which needs at least one character.
    if (!QALBaseData::isPlainFileName(name) || name.size() > 200 || name.trimmed().isEmpty())
        return false;
    // Windows drops blanks at the end of a folder name, never at its start.
    if (name.back().isSpace())
        return false;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// Looks at pending records too, since two imports of one batch could otherwise claim the same key
// before refresh merges them.
template <class Record>
bool QALDataCentre<Record>::keyTaken(const QString& key) const
{
    return importedDataMap.get().contains(key) || newDataMap.contains(key);
}

// With no import running this one starts before the call returns; otherwise it waits until those
// queued ahead have answered.
template <class Record>
void QALDataCentre<Record>::importData(const QString& path, ImportDone done)
{
    m_importQueue.emplace_back(path, std::move(done));
    if (!m_importRunning)
        startNextImport();
}

template <class Record>
void QALDataCentre<Record>::startNextImport()
{
    if (m_importQueue.empty()) {
        m_importRunning = false;
        // An empty queue does not end a batch: between two of its files the queue is empty while
        // the batch still holds its guard, so isImporting stays true.
        isImporting.set(isBatchRunning());
        return;
    }
    m_importRunning = true;
    isImporting.set(true);
    // Named members, not a structured binding: clang 14 cannot capture those.
    const QString path = std::move(m_importQueue.front().first);
    ImportDone done = std::move(m_importQueue.front().second);
    m_importQueue.pop_front();
    // Whatever happens inside, the caller hears exactly once and the next
    // import starts.
    auto answered = std::make_shared<bool>(false);
    // The caller's done may destroy the centre, so self is tested after done has run and before
    // the next import touches any member.
    QPointer<QObject> self(m_self);
    auto finish = [this, self, answered, path, done = std::move(done)](QALQdatFileImportErrorCode code) {
        if (*answered)
            return;
        *answered = true;
        if (done)
            done(code);
        if (self)
            startNextImport();
    };
    try {
        runImport(path, finish);
    } catch (const std::exception& e) {
        QALLoggerManager::error(QStringLiteral("导入文件异常: ") + path + QStringLiteral("  ") + QString::fromUtf8(e.what()));
        // If runImport had already answered before it threw, the shared flag makes this call do
        // nothing, and the queue does not advance twice.
        finish(QALQdatFileImportErrorCode::unknown);
    } catch (...) {
        QALLoggerManager::error(QStringLiteral("导入文件异常: ") + path);
        finish(QALQdatFileImportErrorCode::unknown);
    }
}

template <class Record>
QALImportBatchGuard QALDataCentre<Record>::tryBeginImportBatch()
{
    if (isBatchRunning()) {
        QALLoggerManager::warning(QStringLiteral("正在导入, 拒绝新的导入批次"));
        return nullptr;
    }
    QPointer<QObject> self(m_self);
    // The token's value means nothing; only its lifetime counts. When the last copy of the guard
    // is released, the deleter sets isImporting back to whether a single import is still running.
    // A guard may outlive the centre, hence the test of self.
    auto token = std::shared_ptr<void>(new int(0), [this, self](void* p) {
        delete static_cast<int*>(p);
        if (self)
            isImporting.set(m_importRunning);
    });
    m_batch = token;
    isImporting.set(true);
    return token;
}

template <class Record>
bool QALDataCentre<Record>::importBatch(const QStringList& paths, std::function<void(QList<QALImportResult>)> done)
{
    QALImportBatchGuard guard = tryBeginImportBatch();
    if (!guard)
        return false;
    runBatch(paths, 0, {}, std::move(guard), std::move(done));
    return true;
}

// Handles one file per call and passes the list, the results and the guard on to the next call, so
// the batch counts as running for as long as the chain goes on. The results name only the files
// that failed; an empty list means that all went in.
template <class Record>
void QALDataCentre<Record>::runBatch(QStringList paths, int index, QList<QALImportResult> results,
                                     QALImportBatchGuard guard, std::function<void(QList<QALImportResult>)> done)
{
    if (index >= paths.size()) {
        // The merge runs while the guard is still held. The guard is then given up before done is
        // called, so that this chain does not block a new batch started from there, and done finds
        // the records already merged.
        refresh();
        guard.reset();
        if (done)
            done(results);
        return;
    }
    // Counts finished files: the first of four shows 0 and the last 0.75.
    importProgress.set(paths.size() > 0 ? double(index) / double(paths.size()) : 0.0);
    // A copy, because paths is moved into the callback below, which still needs this name to
    // record a failure.
    const QString path = paths[index];
    if (index + 1 < paths.size())
        prefetch(paths[index + 1]);
    QPointer<QObject> self(m_self);
    importData(path, [this, self, paths = std::move(paths), index, results = std::move(results),
                      guard = std::move(guard), done = std::move(done), path](QALQdatFileImportErrorCode code) mutable {
        if (!self)
            return;
        if (code != QALQdatFileImportErrorCode::ok)
            results.append(QALImportResult{path, code});
        // The next file starts from the event loop, so that a long batch
        // keeps the window responsive and its progress visible.
        QTimer::singleShot(0, m_self, [this, paths = std::move(paths), index, results = std::move(results),
                                       guard = std::move(guard), done = std::move(done)]() mutable {
            runBatch(std::move(paths), index + 1, std::move(results), std::move(guard), std::move(done));
        });
    });
}

// ---- lifecycle --------------------------------------------------------------------------------

template <class Record>
void QALDataCentre<Record>::refresh()
{
    if (newDataMap.isEmpty())
        return;
    // The pending map is emptied before the merge, so that counts such as importedImgDataNums do
    // not see a record in both maps.
    RecordMap pending = newDataMap;
    newDataMap.clear();
    QList<RecordPtr> dropped;
    importedDataMap.update([&](RecordMap& map) {
        for (const QString& key : pending.keys()) {
            const RecordPtr r = pending.value(key);
            // True only for the first record merged into an empty centre, as the insert below ends
            // that state.
            if (map.isEmpty())
                takeSettingsFromFirstRecord(*r);
            // Must be asked before the key is added to the lists below; after that the gas list
            // would no longer be empty for the first gas record.
            if (r->scenarioMode.get() == QALScenarioSceneModeType::gas && selectedDataList.gasList.get().isEmpty())
                takeGasSettings(*r);
            selectedDataList.addScenarioSceneModeKey(r->scenarioMode.get(), key);
            visibleDataList.addScenarioSceneModeKey(r->scenarioMode.get(), key);
            if (!map.insert(key, r)) {
                dropped.append(r);
                continue;
            }
            QALDataList::setKeyOf(*r, key);
            clearModified(*r);
        }
    });
    // The import refuses keys already held, so nothing should be dropped;
    // should it happen, the record is released, never leaked.
    for (const RecordPtr& r : dropped)
        forgetRecord(r);
    // The records are looked up in the merged map, not in pending, so a dropped record never gets
    // a watcher.
    for (const QString& key : pending.keys()) {
        if (const RecordPtr r = importedDataMap.get().value(key))
            watchRecord(key, r);
    }
    QALLoggerManager::info(QStringLiteral("总数据长度 %1 \n  基础:%2\n  电力:%3\n  气体:%4\n  机械=%5")
                               .arg(importedLength())
                               .arg(selectedDataList.baseList.get().size())
                               .arg(selectedDataList.powerList.get().size())
                               .arg(selectedDataList.gasList.get().size())
                               .arg(selectedDataList.mechanicalList.get().size()));
    // New records start visible; a search still in force applies to them.
    applyTextFilter();
    // Runs after applyTextFilter because it ends in updateFilter, which reads the flags set there.
    // The scene and time filters are reset so that they do not hide what was just imported.
    clearFilter();
    updateContensInfo();
    isAllSelected.set(importedLength() == selectedLength());
    // Needs the new contents pages, as the page count enters the calculation.
    updateReportControllerPorgress();
    updateOrderedVisibleList();
    updateOrderedSelectedList();
}

template <class Record>
void QALDataCentre<Record>::forgetRecord(const RecordPtr& record)
{
    if (!record)
        return;
    releasePlayers(*record);
    record->clearMemory();
}

template <class Record>
void QALDataCentre<Record>::removeData(const QString& key, QALScenarioSceneModeType scene)
{
    QALLoggerManager::info(QStringLiteral("移除文件    ") + key + QStringLiteral("     ") + qalLabel(scene));
    // The lists are cleaned even when the map does not hold the key; the method returns only after
    // that.
    visibleDataList.removeData(scene, key);
    selectedDataList.removeData(scene, key);
    RecordPtr record;
    importedDataMap.update([&](RecordMap& map) { record = map.take(key); });
    if (!record)
        return;
    // The watcher goes before the record is cleared, so that no change made while clearing comes
    // back through updateContentDataList. The local pointer keeps the record alive until its files
    // have been released.
    m_recordWatchers.erase(key);
    forgetRecord(record);
    releaseRecordFiles(*record);
    updateContensInfo();
    updateOrderedSelectedList();
    updateOrderedVisibleList();
    updateAllSelectedState();
}

template <class Record>
void QALDataCentre<Record>::deleteSelected(const QSet<QString>& keep)
{
    // The keys are collected up front, since the map changes below. They come from the isSelected
    // flags, so hidden records are deleted too unless keep names them.
    QStringList keys;
    for (const QString& key : selectedKeys()) {
        if (!keep.contains(key))
            keys << key;
    }
    for (const QString& key : keys) {
        visibleDataList.removeData(QALScenarioSceneModeType::base, key);
        selectedDataList.removeData(QALScenarioSceneModeType::base, key);
        m_recordWatchers.erase(key);
    }
    QList<RecordPtr> removed;
    // One update takes out all the keys, so observers of the map are not called once per record.
    importedDataMap.update([&](RecordMap& map) {
        for (const QString& key : keys)
            removed.append(map.take(key));
    });
    for (const RecordPtr& r : removed)
        forgetRecord(r);
    updateContensInfo();
    updateOrderedSelectedList();
    updateOrderedVisibleList();
    updateAllSelectedState();
}

template <class Record>
void QALDataCentre<Record>::clearImported()
{
    visibleDataList.clear();
    selectedDataList.clear();
    m_recordWatchers.clear();
    // This copy keeps the records alive after the map is cleared, until forgetRecord has released
    // each one.
    QList<RecordPtr> removed = importedDataMap.get().records();
    // Records of a batch still running stay for its merge.
    if (!m_importRunning && !isBatchRunning()) {
        removed += newDataMap.records();
        newDataMap.clear();
    }
    importedDataMap.update([](RecordMap& map) { map.clear(); });
    for (const RecordPtr& r : removed)
        forgetRecord(r);
    updateContensInfo();
    updateOrderedSelectedList();
    updateAllSelectedState();
}

template <class Record>
void QALDataCentre<Record>::saveSelected(SaveDone done)
{
    // The set is fixed here, and the pointers keep the records alive during the saves. A record
    // modified after this point waits for the next save.
    QList<RecordPtr> records;
    for (const RecordPtr& r : importedDataMap.get().records()) {
        if (r->isSelected.get() && r->isModified)
            records.append(r);
    }
    saveEach(std::move(records), 0, {}, std::move(done));
}

template <class Record>
void QALDataCentre<Record>::saveImportedModified(SaveDone done)
{
    QList<RecordPtr> records;
    for (const RecordPtr& r : importedDataMap.get().records()) {
        if (r->isModified)
            records.append(r);
    }
    saveEach(std::move(records), 0, {}, std::move(done));
}

// Saves strictly one after another: the answer for one record starts the next. A failure is
// collected and does not stop the rest, and done gets the whole list at the end, empty when all
// went well.
template <class Record>
void QALDataCentre<Record>::saveEach(QList<RecordPtr> records, int index, QList<QALSaveFailure> failures,
                                     SaveDone done)
{
    if (index >= records.size()) {
        if (done)
            done(failures);
        return;
    }
    const RecordPtr record = records[index];
    const QString key = keyOf(*record);
    auto answered = std::make_shared<bool>(false);
    QPointer<QObject> self(m_self);
    auto next = [this, self, answered, records, index, failures, done, key](bool ok, const QString& error) mutable {
        // A second answer for the same record is ignored, as it would save the remaining records
        // twice. If the owner is gone the chain stops and done is not called.
        if (*answered || !self)
            return;
        *answered = true;
        // The record's save logs its own failure.
        if (!ok)
            failures.append(QALSaveFailure{key, error});
        saveEach(std::move(records), index + 1, std::move(failures), std::move(done));
    };
    // A save that throws never reached its own log line.
    const auto thrown = [&](const QString& error) {
        QALLoggerManager::error(QStringLiteral("保存数据失败  ") + key + QStringLiteral("  ") + error);
        next(false, error);
    };
    try {
        saveRecord(record, next);
    } catch (const std::exception& e) {
        thrown(QString::fromUtf8(e.what()));
    } catch (...) {
        thrown(QStringLiteral("未知错误"));
    }
}

template <class Record>
bool QALDataCentre<Record>::isImportedModified() const
{
    for (const RecordPtr& r : importedDataMap.get().records()) {
        if (r->isModified)
            return true;
    }
    return false;
}

template <class Record>
bool QALDataCentre<Record>::isSelectedModified() const
{
    for (const RecordPtr& r : importedDataMap.get().records()) {
        if (r->isSelected.get() && r->isModified)
            return true;
    }
    return false;
}

// ---- start-up and scrolling ------------------------------------------------------------------

template <class Record>
void QALDataCentre<Record>::initCentre()
{
    // A work directory that cannot be prepared is logged, and the start-up goes on.
    try {
        qalPrepareWorkDirectory();
    } catch (const std::exception& e) {
        QALLoggerManager::error(QStringLiteral("清理工作区失败  ") + QString::fromUtf8(e.what()));
    }
    // Cleared first, so that calling this again does not leave two watchers on the same value.
    m_ownWatchers.clear();
    m_ownWatchers.push_back(isSortAscending.watch([this](const bool&) {
        updateOrderedVisibleList();
        updateOrderedSelectedList();
        updateContensInfo();
    }));
    m_doubleClick = QALConfig::eventBusDoubleClickData().subscribe([this](const QALDataEvent& event) {
        // Matched by identity only: the record may be gone by now.
        jumpToRecord(event.record);
    });
    QObject::connect(reportScrollController, &QALReportScrollController::positionChanged, m_self, [this](double pos) {
        // A position of 500 in an extent of 2000 gives 0.25. Content that fits the view has an
        // extent of 0 and gives 0 instead of a division by zero.
        const double extent = reportScrollController->maxScrollExtent();
        reportScrollProgress.set(extent > 0.0 ? std::clamp(pos / extent, 0.0, 1.0) : 0.0);
    });
    if (!m_scrollDebounce) {
        m_scrollDebounce = new QTimer(m_self);
        m_scrollDebounce->setSingleShot(true);
        m_scrollDebounce->setInterval(kScrollDebounceMs);
        QObject::connect(m_scrollDebounce, &QTimer::timeout, m_self, [this] {
            // While jumpToRecord animates, a jump from here would break into its movement, so the
            // timer does nothing then.
            if (!reportScrollController->hasClients() || isJumpingToData.get())
                return;
            // The finite test is needed because std::clamp passes NaN through unchanged.
            const double p = std::isfinite(reportScrollProgress.get()) ? reportScrollProgress.get() : 0.0;
            reportScrollController->jumpTo(reportScrollController->maxScrollExtent() * std::clamp(p, 0.0, 1.0));
        });
    }
    // Starting a running QTimer restarts it, so the view jumps only once the progress has been
    // still for kScrollDebounceMs.
    m_ownWatchers.push_back(reportScrollProgress.watch([this](const double&) { m_scrollDebounce->start(); }));
}

template <class Record>
void QALDataCentre<Record>::updateReportControllerPorgress()
{
    if (!reportScrollController->hasClients())
        return;
    const double whole = QALConfig::getZoom() / 100.0 * reportPageNum() * kReportPageHeight;
    if (whole <= 0.0)
        return;
    // Turns the old progress into a position and relates it to the height the report now has. A
    // progress of 0.5 over an extent of 3000 is position 1500; in a report 6000 high that gives
    // 0.25.
    const double p = reportScrollProgress.get() * reportScrollController->maxScrollExtent() / whole;
    reportScrollProgress.set(std::isfinite(p) ? std::clamp(p, 0.0, 1.0) : 0.0);
}

// The top edge of a page counted from 0: page 3 at a zoom of 50 starts 1.5 full page heights down.
template <class Record>
double QALDataCentre<Record>::pageOffset(int pageIndex, double zoomPercent)
{
    return pageIndex * kReportPageHeight * zoomPercent / 100.0;
}

template <class Record>
void QALDataCentre<Record>::jumpToRecord(const QALBaseData* record)
{
    if (!record)
        return;
    const QList<ViewItem> items = getViewDataList();
    int index = -1;
    for (int i = 0; i < items.size(); ++i) {
        // Compares addresses and never reads through record, which may already be deleted. A
        // record outside the selection is not found, and the view stays where it is.
        if (static_cast<const QALBaseData*>(items[i].data.get()) == record) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return;
    const int pages = int(contentsPages.get().size());
    // Skips the front page and the contents pages: with two contents pages the first view item is
    // page 3, counted from 0.
    const double offset = pageOffset(index + pages + 1, QALConfig::getZoom());
    // Set before the animation starts, so the debounce timer holds back until the finish callback
    // clears it.
    isJumpingToData.set(true);
    QPointer<QObject> self(m_self);
    reportScrollController->animateTo(offset, kJumpAnimationMs, QEasingCurve(QEasingCurve::InOutCubic), [this, self] {
        if (self)
            isJumpingToData.set(false);
    });
}

// The member templates are defined in this source file, so other sources can link only against the
// two record types instantiated here.
template class QALDataCentre<QALDataImageV1>;
template class QALDataCentre<QALDataImageV0>;
