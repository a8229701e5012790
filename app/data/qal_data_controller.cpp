/*
 * Turns measurement archives into second-generation records, schedules the reading of their DOA
 * data and prepares the work directory. An import passes checkBeforeUnpack, is unpacked into a
 * staging folder and reaches afterUnpack, which moves the folder under the records folder and puts
 * the record into newDataMap and the DOA queue; prefetch can start the unpacking early, and
 * runImport then takes it over. DOA reads go from m_doaQueue to m_doaRunning and, if they end
 * during an import, to m_doaToRender. The queue holds weak references, the other two raw pointers,
 * so releasePlayers has to take a record off them before it is destroyed.
 */
#include "data/qal_data_controller.h"

#include "cfg/qal_config.h"
#include "cfg/qal_scenario_type_convert.h"
#include "data/qal_import_checks.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "native/qal_doa_native.h"
#include "utils/qal_constant.h"
#include "utils/qal_file.h"
#include "utils/qal_functions.h"
#include "utils/qal_run_in_pool.h"
#include "utils/qal_import_result.h"
#include "utils/qal_json.h"
#include "utils/qal_logger.h"
#include "utils/qal_service_locator.h"
#include "utils/qal_tr.h"
#include "utils/custom_toast/qal_overlay.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_zip_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <utility>

#include <unistd.h>

namespace {

using Code = QALQdatFileImportErrorCode;

// Falls back to the default folder while the setting is empty; QDir on an empty path would
// otherwise make the records and staging paths relative to the current directory.
QString workDir()
{
    const QString dir = QALConfig::workdirPath().get();
    return dir.isEmpty() ? defaultWorkDirPath() : dir;
}

// Compares cleaned absolute paths as text, so ".." parts are resolved first but symbolic links are
// not. The added slash keeps /w/records2 from counting as inside /w/records, and the folder itself
// does not count as inside either.
bool isInside(const QString& path, const QString& folder)
{
    const QString p = QDir::cleanPath(QDir(path).absolutePath());
    const QString f = QDir::cleanPath(QDir(folder).absolutePath());
    return p.startsWith(f + QLatin1Char('/')) && p.size() > f.size() + 1;
}

} // namespace

QALDataController::QALDataController(QObject* parent)
    : QObject(parent), QALDataCentre<QALDataImageV1>(this), videoPlayerMap(new QALVideoPlayerCache(this))
{
    // Held as a replaceable function; afterUnpack treats an empty one as a failed load.
    recordLoader = [](QALDataImageV1& record, QString* error) { return record.loadInfo(error, false); };
    onUnreadableMaps = [](const QList<QALImportResult>& records) {
        QALFunctions::showErrorListMsg(QStringLiteral("云图数据无法读取"), records);
    };
    onAnalysisUnavailable = [] { QALToastUtil::showText(QStringLiteral("分析算法库未能加载, 无法分析测量数据")); };
    // Maps read during an import wait in m_doaToRender. The end of the import renders them here
    // and, through updatePendingDoaLoads, lets the held-back messages out.
    isImporting.watch(this, [this](const bool& importing) {
        if (!importing)
            pumpDoaLoads();
    });
}

QALDataController::~QALDataController()
{
    // Players and pending reads refer to the records; release them first.
    videoPlayerMap->clear();
    for (const RecordPtr& r : importedDataMap.get().records())
        r->clearMemory();
    // Records not yet merged by refresh() are found only in newDataMap, so the loop above does not
    // reach them.
    for (const RecordPtr& r : newDataMap.records())
        r->clearMemory();
}

QALDataController* QALDataController::to() { return QALServices::find<QALDataController>(); }

QALDataController* QALDataController::initConfig()
{
    initCentre();
    return this;
}

QString QALDataController::recordsDir() { return QDir(workDir()).filePath(QStringLiteral("records")); }

// Lies beside the records folder under the same work directory, because afterUnpack moves folders
// with QDir::rename, which does not carry a folder over to another file system.
QString QALDataController::stagingDir() { return QDir(workDir()).filePath(QStringLiteral(".import-staging")); }

// One instance shared by all callers, built at the first call.
QALZipFile& QALDataController::zipFileObj()
{
    static QALZipFile zip;
    return zip;
}

// ---- import -----------------------------------------------------------------------------------

QALQdatFileImportErrorCode QALDataController::checkBeforeUnpack(const QString& path, QString* logText) const
{
    // The first check that fails decides the code: a file that is both a duplicate and missing is
    // told as a duplicate. logText is written only on failure, and runImport appends the path to
    // it.
    if (!checkWorkDiskFreeSpace()) {
        *logText = QStringLiteral("工作磁盘空间不足: ");
        return Code::workDiskSpaceNotEnough;
    }
    // completeBaseName cuts only the last suffix, so a.b.qdat has the key a.b.
    const QString name = QFileInfo(path).completeBaseName();
    if (keyTaken(name)) {
        *logText = QStringLiteral("文件重复导入: ");
        return Code::repetitious;
    }
    // The comparison is case-sensitive, so x.QDAT is a format error. A dot that occurs only in a
    // folder name, as in /a.b/file, gives ".b/file" and fails too.
    const int dot = int(path.lastIndexOf(QLatin1Char('.')));
    if (dot < 0 || path.mid(dot) != QLatin1String(".qdat")) {
        *logText = QStringLiteral("导入文件格式错误: ");
        return Code::formatError;
    }
    if (!isUsableName(name)) {
        *logText = QStringLiteral("导入文件名无效: ");
        return Code::unknown;
    }
    // Told as missing, not as an archive that fails to unpack.
    if (!QFileInfo(path).isFile()) {
        *logText = QStringLiteral("导入文件不存在: ");
        return Code::notFound;
    }
    return Code::ok;
}

// Hands `done` the staging folder used and whether unpacking succeeded. If the folder cannot be
// made, `done` runs before this returns, so a caller must have its state in place before calling.
void QALDataController::unpack(const QString& path, std::function<void(const QString&, bool)> done)
{
    // Unpacked into a staging folder first, so that a failed import leaves
    // nothing behind and never touches the folder of a record. The folder is
    // kept from one import to the next: removing a folder can cost more than
    // unpacking a measurement on a file system that discards freed blocks.
    const QString stem = QFileInfo(path).completeBaseName();
    // A new session folder is also chosen after the work directory has changed, since the old one
    // then lies outside the current stagingDir().
    if (m_stagingSession.isEmpty() || !m_stagingSession.startsWith(stagingDir() + QLatin1Char('/')))
        m_stagingSession = QDir(stagingDir()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    QString staging = m_stagingSession;
    // Two archives with the same stem, say a/M1.qdat and b/M1.qdat, would both unpack into M1 of
    // the session folder. The second gets a private subfolder instead; m_stagingInUse holds the
    // stems now occupying the shared one.
    if (m_stagingInUse.contains(stem))
        staging = QDir(m_stagingSession).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    else
        m_stagingInUse.insert(stem);
    // The stem stays marked as in use here; the failure path of the import releases it through
    // releaseStaging.
    if (!QDir().mkpath(staging)) {
        done(staging, false);
        return;
    }
    QALZipFile::unZipFileInBackground({path, staging}, this,
                                      [staging, done = std::move(done)](bool ok) { done(staging, ok); });
}

// Ends one use of a staging folder. The shared session folder stays and only gives its stem free
// again, while a private one is deleted whole. After a successful import the stem folder has
// already been moved away, and the call serves to free the stem.
void QALDataController::releaseStaging(const QString& staging, const QString& stem)
{
    QALZipFile::deleteDirectory(QDir(staging).filePath(stem));
    if (staging == m_stagingSession)
        m_stagingInUse.remove(stem);
    else
        QALZipFile::deleteDirectory(staging);
}

void QALDataController::prefetch(const QString& path)
{
    // A failed check is dropped silently because runImport repeats the checks for the same path
    // and reports the code then.
    QString ignored;
    if (m_prefetched.count(path) || checkBeforeUnpack(path, &ignored) != Code::ok)
        return;
    // Shared by the map and the callback, so the entry outlives its removal from m_prefetched
    // while the unpacking still runs. It is stored before unpack() because that can call back at
    // once.
    auto entry = std::make_shared<Prefetched>();
    m_prefetched[path] = entry;
    unpack(path, [entry](const QString& staging, bool ok) {
        entry->staging = staging;
        entry->finished = true;
        entry->ok = ok;
        // runImport sets the waiter if it arrives before the unpacking ends. The exchange empties
        // it before the call, so it runs once.
        if (auto waiter = std::exchange(entry->waiter, {}))
            waiter(staging, ok);
    });
}

void QALDataController::runImport(const QString& path, ImportDone done)
{
    QALLoggerManager::info(QStringLiteral("导入一个新文件 ") + path);
    std::shared_ptr<Prefetched> early;
    // The entry leaves the map whatever the outcome, so a later import of the same path unpacks
    // afresh.
    if (auto it = m_prefetched.find(path); it != m_prefetched.end()) {
        early = it->second;
        m_prefetched.erase(it);
    }
    QString logText;
    // Checked again even after a prefetch, since the free space and the taken keys may have
    // changed in between.
    const Code code = checkBeforeUnpack(path, &logText);
    if (code != Code::ok) {
        // What was unpacked ahead goes again.
        const QString stem = QFileInfo(path).completeBaseName();
        QPointer<QALDataController> self(this);
        // A finished unpacking is cleaned up at once. One still running is writing into the
        // folder, so its cleanup becomes the waiter; `done` gets the code without waiting for
        // that.
        if (early && early->finished)
            releaseStaging(early->staging, stem);
        else if (early)
            early->waiter = [self, stem](const QString& staging, bool) {
                if (self)
                    self->releaseStaging(staging, stem);
            };
        QALLoggerManager::warning(logText + path);
        done(code);
        return;
    }
    const QString name = QFileInfo(path).completeBaseName();
    QPointer<QALDataController> self(this);
    // The common continuation of all three routes: a fresh unpacking, one that prefetch has
    // finished and one still running. It therefore takes the staging folder as an argument instead
    // of reading m_stagingSession, which need not be the folder used.
    auto next = [self, path, name, done = std::move(done)](const QString& staging, bool ok) {
        // With the controller gone its staging bookkeeping is gone too, so only the unpacked
        // folder is left to delete.
        if (!self) {
            QALZipFile::deleteDirectory(QDir(staging).filePath(name));
            return;
        }
        self->importDataDir = QDir(staging).filePath(name);
        QALLoggerManager::debug(QStringLiteral("临时解压文件夹路径为 ") + self->importDataDir);
        try {
            // `done` is passed as a copy, which leaves this one callable in the handler below.
            self->afterUnpack(path, name, staging, ok, done);
        } catch (...) {
            self->releaseStaging(staging, name);
            QALLoggerManager::error(QStringLiteral("导入文件异常: ") + path);
            done(Code::unknown);
        }
    };
    if (!early)
        unpack(path, std::move(next));
    else if (early->finished)
        next(early->staging, early->ok);
    else
        early->waiter = std::move(next);
}

// Settles the record's final name, checks the folder and the limits, moves the folder and loads
// the record. Up to and including the move, each early return goes through `fail`, which releases
// the staging, logs and calls `done`. A new check placed there must do the same, or the stem stays
// marked as in use.
void QALDataController::afterUnpack(const QString& path, const QString& stem, const QString& staging, bool unpacked,
                                    ImportDone done)
{
    QString folder = QDir(staging).filePath(stem);
    const auto fail = [&](Code code, const QString& text, const QString& member = QString()) {
        releaseStaging(staging, stem);
        QALLoggerManager::warning(member.isEmpty() ? text + path
                                                   : text + path + QStringLiteral("    ") + member + QStringLiteral("  "));
        done(code);
    };
    if (!unpacked)
        return fail(Code::decompressionFailed, QStringLiteral("文件解压失败: "));
    const QString infoPath = QDir(folder).filePath(QStringLiteral("info.json"));
    if (!QFileInfo(infoPath).isFile())
        return fail(Code::infoJsonNotFound, QStringLiteral("info.json文件未找到: "), infoPath);
    const QALInfoFileName info = qalReadInfoFileName(infoPath);
    if (!info.valid)
        return fail(Code::unknown, QStringLiteral("info.json读取失败 ") + info.error + QStringLiteral(": "));
    QString name = stem;
    // The name inside info.json wins over the archive's: M1 renamed to copy.qdat is still held
    // under M1, and so is recognised as a duplicate. An empty name leaves the stem as the key.
    if (!info.fileName.isEmpty() && info.fileName != stem) {
        if (!isUsableName(info.fileName))
            return fail(Code::unknown, QStringLiteral("info.json文件名无效 ") + info.fileName + QStringLiteral(": "));
        // Besides the taken keys, the infoFileName of each record in importedDataMap counts as a
        // repetition. This loop does not visit newDataMap.
        bool repeated = keyTaken(info.fileName);
        for (const RecordPtr& r : importedDataMap.get().records())
            repeated = repeated || r->infoFileName.get() == info.fileName;
        if (repeated)
            return fail(Code::repetitious, QStringLiteral("文件重复导入: "));
        name = info.fileName;
    }
    // The stem may have been taken meanwhile by an import of this batch.
    if (keyTaken(name))
        return fail(Code::repetitious, QStringLiteral("文件重复导入: "));

    // The folder still bears the stem at this point, so the final name is passed separately.
    const QALQdatFolderCheck check = qalCheckQdatFolder(folder, name);
    switch (check.code) {
    case Code::ok:
        break;
    case Code::thumbnailNotFound:
        return fail(check.code, QStringLiteral("缩略图文件未找到: "), check.missingPath);
    case Code::wavNotFound:
        return fail(check.code, QStringLiteral("音频文件未找到: "), check.missingPath);
    case Code::doaDataNotFound:
        return fail(check.code, QStringLiteral("DOA数据文件未找到: "), check.missingPath);
    case Code::cameraVideoNotFound:
        return fail(check.code, QStringLiteral("相机视频未找到: "), check.missingPath);
    case Code::doaImgNotFound:
        return fail(check.code, QStringLiteral("云图图像未找到: "), check.missingPath);
    case Code::cameraImgNotFound:
        return fail(check.code, QStringLiteral("相机图片未找到: "), check.missingPath);
    default:
        return fail(check.code, QStringLiteral("导入文件异常: "));
    }
    QALLoggerManager::debug(QStringLiteral("导入文件类型为  ") + qalLabel(check.type));
    // The new record is in neither map yet, so the count excludes it: with 99 images present the
    // 100th passes, with 100 the next is refused. Types other than image and video have no limit
    // here.
    if (check.type == QALDataFileType::image && importedImgDataNums() >= kMaxImages)
        return fail(Code::imgDataExceeded, QStringLiteral("导入图片类型数据超出上限: ") + path
                                               + QStringLiteral("    importType=") + qalLabel(check.type) + QString());
    if (check.type == QALDataFileType::video && importedVideoDataNums() >= kMaxVideos)
        return fail(Code::videoDataExceeded, QStringLiteral("导入视频类型数据超出上限: ") + path
                                                 + QStringLiteral("    importType=") + qalLabel(check.type) + QString());

    // Every check passed: the folder moves into place. A folder of that name
    // belongs to no live record (its key is free): one left by a record
    // removed with the selection, replaced.
    const QString target = QDir(recordsDir()).filePath(name);
    // The order matters: the parent folder must exist, and a leftover target must be gone because
    // the rename does not replace an existing folder. The first step that fails skips the rest.
    if (!QDir().mkpath(recordsDir()) || !QALZipFile::deleteDirectory(target) || !QDir().rename(folder, target))
        return fail(Code::unknown, QStringLiteral("移动数据目录失败 ") + target + QStringLiteral(": "));
    if (name != stem)
        QALLoggerManager::error(QStringLiteral("重命名文件夹 ") + target);
    releaseStaging(staging, stem);
    folder = target;
    importDataDir = target;

    auto record = std::make_shared<QALDataImageV1>(name, path, folder, check.type);
    QString error;
    // From here `fail` no longer fits: the staging is released and the data lies in the target
    // folder, which has to be deleted instead.
    if (!recordLoader || !recordLoader(*record, &error)) {
        record->clearMemory();
        QALZipFile::deleteDirectory(target);
        QALLoggerManager::warning(QStringLiteral("数据文件读取失败: ") + path + QStringLiteral("  ") + error);
        done(Code::unknown);
        return;
    }
    // The copy the player plays is written and synced off the window's
    // thread; the record joins once it has landed, so that no player opens
    // it before.
    const QString logText = QStringLiteral("导入成功: ") + path + QStringLiteral("  文件类型: ") + qalLabel(check.type)
                            + QStringLiteral("  解压路径: ") + importDataDir;
    qalRunInPool(
        [work = record->playbackCopyWork()] {
            work();
            return true;
        },
        this,
        [this, record, name, logText, done](bool) {
            // The key is set before the record enters the map. `done` comes last, because the
            // caller may go on to refresh(), which merges what newDataMap holds.
            QALDataList::setKeyOf(*record, name);
            newDataMap.insert(name, record);
            queueDoaLoad(record);
            QALLoggerManager::info(logText);
            done(Code::ok);
        });
}

void QALDataController::queueDoaLoad(const RecordPtr& record)
{
    // Kept as a weak reference, so a record removed while it waits is simply skipped by
    // pumpDoaLoads.
    m_doaQueue.push_back(record);
    pumpDoaLoads();
}

// How many reads may run at once: the smaller of eight per core and what a quarter of the free
// memory holds, kept within 1 to 1024. With 8 cores, 4 GiB free and 32 MiB per read, the cores
// allow 64 and the memory 1 GiB / 32 MiB = 32, so 32. An unknown size or free memory leaves the
// cores to decide.
int QALDataController::doaLoadLimit(int cores, qint64 freeBytes, qint64 bytesPerRead)
{
    // Each read waits most of its time for the next look at its reader, so
    // a core serves several of them.
    const qint64 byCores = qint64(std::max(1, cores)) * 8;
    const qint64 byMemory = bytesPerRead > 0 && freeBytes > 0 ? freeBytes / 4 / bytesPerRead : byCores;
    return int(std::clamp<qint64>(std::min(byCores, byMemory), 1, 1024));
}

// Estimates the memory of one read as the file size plus its size rounded up to whole 16 MiB
// chunks, at least one. A 20 MiB file takes two chunks and costs 20 + 32 = 52 MiB; an empty or
// missing file costs 16 MiB.
qint64 QALDataController::doaReadCost(qint64 doaFileBytes)
{
    // The frames' values are about the file's bulk.
    constexpr qint64 chunk = qint64(16) << 20;
    const qint64 file = std::max<qint64>(doaFileBytes, 0);
    const qint64 chunks = std::max<qint64>(1, (file + chunk - 1) / chunk);
    return file + chunks * chunk;
}

namespace {

// Free physical memory; unknown: 1 GiB.
qint64 freeMemoryBytes()
{
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 for a value it cannot tell, hence both tests. The cast comes before the
    // multiplication so that the product is computed in 64 bits.
    return pages > 0 && size > 0 ? qint64(pages) * size : qint64(1) << 30;
}

} // namespace

// Starts queued reads until the limit is reached. It is called whenever that may have changed: a
// record was queued, a read ended, a running record was released or an import ended.
void QALDataController::pumpDoaLoads()
{
    // Reading runs on the library's threads and overlaps the import; only
    // the render, on the event loop, waits for the import to end.
    if (!isImporting.get()) {
        // The list is emptied before the loop, so changes to m_doaToRender while rendering do not
        // disturb the iteration.
        for (QALDataImageV1* raw : std::exchange(m_doaToRender, {}))
            renderDoa(raw);
    }
    const int cores = QThread::idealThreadCount();
    const qint64 free = freeMemoryBytes();
    while (!m_doaQueue.empty()) {
        const RecordPtr record = m_doaQueue.front().lock();
        if (!record) {
            m_doaQueue.pop_front();
            continue;
        }
        QALDataImageV1* raw = record.get();
        const qint64 bytes =
            doaReadCost(QFileInfo(QDir(raw->dataDir).filePath(raw->fileName + QStringLiteral(".doa"))).size());
        const qint64 running = qint64(m_doaRunning.size());
        // The average cost with the candidate included. With two reads of 52 MiB running and a
        // third of 52 MiB next, perRead is 156 / 3 = 52 MiB.
        const qint64 perRead = (m_doaBytesRunning + bytes) / (running + 1);
        // The running reads' cost is added back to the free memory, as the limit counts them too.
        // In that example, 400 MiB free gives 504 MiB, a quarter is 126 MiB, and 126 / 52 allows
        // 2, so the third waits. With nothing running, the next read starts whatever its cost.
        if (running > 0 && running >= doaLoadLimit(cores, free + m_doaBytesRunning, perRead))
            break;
        m_doaQueue.pop_front();
        // Entered as running before loadDoaData is called, because the callback ignores a record
        // it does not find on the list.
        m_doaRunning.push_back(raw);
        // The cost is remembered per record so that the same amount is subtracted later, even if
        // the file's size has changed by then.
        m_doaBytes[raw] = bytes;
        m_doaBytesRunning += bytes;
        QPointer<QALDataController> self(this);
        // Runs unless the record is cleared first (then releasePlayers has
        // taken it off the running list).
        raw->loadDoaData([self, raw] {
            if (!self)
                return;
            // Only the pointer's value is compared. `raw` may be used further down only because
            // being on the list means the record has not been released.
            auto it = std::find(self->m_doaRunning.begin(), self->m_doaRunning.end(), raw);
            if (it == self->m_doaRunning.end())
                return;
            self->m_doaRunning.erase(it);
            self->m_doaBytesRunning -= self->m_doaBytes[raw];
            self->m_doaBytes.erase(raw);
            if (self->isImporting.get())
                self->m_doaToRender.push_back(raw);
            else
                self->renderDoa(raw);
            // The finished read has freed a place, so the next one can start.
            self->pumpDoaLoads();
        });
    }
    updatePendingDoaLoads();
}

void QALDataController::renderDoa(QALDataImageV1* raw)
{
    raw->updateDoaEngImage();
    // An image that is still null after the update is how a failed read shows.
    if (!raw->doaImage.get().isNull())
        return;
    QALLoggerManager::warning(QStringLiteral("云图数据无法读取: ") + raw->originalPath);
    if (!QALConfig::doa().isLoaded()) {
        m_analysisMissing = true; // the library's absence, not the record's file
        return;
    }
    m_unreadableMaps << QALImportResult{raw->originalPath, QALQdatFileImportErrorCode::doaDataNotFound};
}

// Publishes the number of outstanding maps, and tells about failures only when none is left and no
// import runs, so that a batch ends in one message rather than one per record.
void QALDataController::updatePendingDoaLoads()
{
    const int pending = int(m_doaQueue.size() + m_doaRunning.size() + m_doaToRender.size());
    pendingDoaLoads.set(pending);
    if (pending > 0 || isImporting.get())
        return;
    // The first exchange resets the flag for the next round. The second runs only if the library
    // was missing, and limits the message to once per controller.
    if (std::exchange(m_analysisMissing, false) && !std::exchange(m_analysisMissingTold, true) && onAnalysisUnavailable)
        onAnalysisUnavailable();
    if (m_unreadableMaps.isEmpty())
        return;
    // Taken out before the callback runs, so that re-entering this method from there does not
    // report the same records twice.
    const QList<QALImportResult> unreadable = std::exchange(m_unreadableMaps, {});
    if (onUnreadableMaps)
        onUnreadableMaps(unreadable);
}

// ---- merge and removal ------------------------------------------------------------------------

void QALDataController::takeSettingsFromFirstRecord(QALDataImageV1& r)
{
    QALConfig::devName().set(r.deviceName());
    QALConfig::devType().set(r.infoDeviceType());
    QALConfig::devId().set(r.deviceId());
    QALConfig::devVersion().set(r.version());
    QALConfig::currency().set(r.currency());
    QALConfig::currencyList().set(r.currencyList());
    QStringList rates;
    for (double v : r.currencyList())
        rates << qalDoubleText(v);
    QALLoggerManager::debug(QStringLiteral("更新货币设置为  ") + qalCurrencyCode(r.currency()) + QLatin1Char(' ')
                            + qalCurrencySymbol(r.currency()) + QStringLiteral("   [")
                            + rates.join(QStringLiteral(", ")) + QStringLiteral("]"));
    QALConfig::temperatureUnit().set(r.uvcTempUnit());
}

// The leakage unit set here is the one leakRateInConfiguredUnit converts every record's rate into.
void QALDataController::takeGasSettings(QALDataImageV1& r)
{
    QALConfig::distanceUnit().set(r.distanceUnit());
    QALConfig::gasPressureUnit().set(r.gasPressureUnit());
    QALConfig::gasLeakageUnit().set(r.gasLeakageUnit());
    QALConfig::workHour().set(r.gasWorkingHours());
    QALConfig::gasWorkingHoursUnit().set(r.gasWorkingHoursUnit());
}

void QALDataController::clearModified(QALDataImageV1& r) { r.isModified = false; }

void QALDataController::releaseRecordFiles(QALDataImageV1& r)
{
    // Only an unpacked folder of ours is deleted, never a folder elsewhere.
    if (isInside(r.dataDir, recordsDir()) && DirectoryExtension::secureExistsAsync(r.dataDir)) {
        QALZipFile::deleteDirectory(r.dataDir);
        QALLoggerManager::warning(QStringLiteral("移除数据目录    ") + r.dataDir + QStringLiteral("   "));
    }
    // fileName becomes part of a path that is deleted, so it must be a plain name: something like
    // ../records would lead out of the doa folder.
    const QString cache = QDir(QDir(workDir()).filePath(QStringLiteral("doa"))).filePath(r.fileName);
    if (QALBaseData::isPlainFileName(r.fileName) && DirectoryExtension::secureExistsAsync(cache))
        QALZipFile::deleteDirectory(cache);
}

// Takes the record off each list that holds it as a raw pointer and gives back its share of
// m_doaBytesRunning. m_doaQueue needs no such step, being weak.
void QALDataController::releasePlayers(QALDataImageV1& r)
{
    videoPlayerMap->releaseRecord(&r, r.dataDir);
    m_doaToRender.erase(std::remove(m_doaToRender.begin(), m_doaToRender.end(), &r), m_doaToRender.end());
    auto running = std::find(m_doaRunning.begin(), m_doaRunning.end(), &r);
    if (running != m_doaRunning.end()) {
        m_doaRunning.erase(running);
        m_doaBytesRunning -= m_doaBytes[&r];
        m_doaBytes.erase(&r);
        // The released read's place goes to the next record in the queue.
        pumpDoaLoads();
    }
    // Needed even if no read was running, since dropping an entry from m_doaToRender changes the
    // pending count as well.
    updatePendingDoaLoads();
}

void QALDataController::saveRecord(const RecordPtr& record, std::function<void(bool, const QString&)> done)
{
    // The callback captures the record, which keeps it alive until the save has ended, even if it
    // is removed from the maps meanwhile.
    record->saveData([record, done = std::move(done)](bool ok, const QString& error) { done(ok, error); });
}

bool QALDataController::sortAscendingInUse() const
{
    // While first-generation analysis is on screen its controller's flag applies to this one too;
    // without such a controller this one's own flag is used.
    if (QALConfig::analysisType().get() == QALAnalysisType::v0) {
        if (const QALDataControllerV0* v0 = QALDataControllerV0::to())
            return v0->isSortAscending.get();
    }
    return isSortAscending.get();
}

void QALDataController::appendViewItems(const RecordPtr& r, QList<ViewItem>& items) const
{
    // The connected flag alone is not enough: the page is added only if an infrared video or image
    // is in the record's folder. The order of the appends is the order of the pages.
    if (r->uvcCameraConnected.get()) {
        const QDir dir(r->dataDir);
        if (QFileInfo(dir.filePath(r->fileName + QStringLiteral("_ir.mp4"))).isFile()
            || QFileInfo(dir.filePath(r->fileName + QStringLiteral("_ir.jpg"))).isFile())
            items.append(ViewItem{r, QALDisplayType::infrared});
    }
    // A record whose own scene is valve gets no extra valve page.
    if (!r->valveTestResult.isEmpty() && r->scenarioMode.get() != QALScenarioSceneModeType::valve)
        items.append(ViewItem{r, QALDisplayType::valve});
}

double QALDataController::leakRateInConfiguredUnit(const QALDataImageV1& r) const
{
    // A rate that cannot be converted counts as 0 in the sum instead of spoiling it.
    return QALScenarioTypeConvert::tran(r.gasType.get(), QALConfig::gasLeakageUnit().get(), r.gasLeakage.get())
        .value_or(0.0);
}

// ---- video players ---------------------------------------------------------------------------

void QALDataController::createVideoPlayer(int startFrame, QALBaseData* record,
                                          std::function<void(double, int)> onProgress, const QString& videoPath,
                                          const QString& audioPath, double startProgress,
                                          QALVideoPlayerCache::Done done, QALVideoPauseCallback onPause)
{
    QALVideoPlayerRequest request;
    request.startFrame = startFrame;
    request.record = record;
    request.onProgress = std::move(onProgress);
    request.videoPath = videoPath;
    request.audioPath = audioPath;
    request.startProgress = startProgress;
    request.onPause = std::move(onPause);
    videoPlayerMap->createVideoPlayer(std::move(request), std::move(done));
}

void QALDataController::_disposeVideoPlayer(const QString& videoPath) { videoPlayerMap->disposeVideoPlayer(videoPath); }

void QALDataController::updateVideoPlayerState(bool active, const QString& videoPath, const QString& audioPath)
{
    videoPlayerMap->updateVideoPlayerState(active, videoPath, audioPath);
}

// ---- start-up ---------------------------------------------------------------------------------

namespace {

// Empties a work directory of ours, or makes (and marks) an empty one; false
// for a folder that is not ours and not empty, as the settings refuse it.
bool prepareOwnedWorkDirectory(const QString& path)
{
    if (QFileInfo(path).isDir()) {
        QALLoggerManager::info(QStringLiteral("工作路径存在, 清除  ") + path);
        // Only an owned folder is cleared. One that is not ours falls through untouched to
        // createOwnedDirectory, whose answer decides.
        if (isOwnedDirectory(path) && !clearOwnedDirectory(path))
            return false;
    }
    return createOwnedDirectory(path);
}

// Looks for the overlay host at once and then every 200 ms, up to 150 more times, which is about
// 30 seconds. After that the toast is requested even without a host.
void tellUnusableWorkDirectory(const QString& path, int triesLeft = 150)
{
    // At start-up the main window is not shown yet: told once it is.
    QTimer::singleShot(triesLeft == 150 ? 0 : 200, QCoreApplication::instance(), [path, triesLeft] {
        if (!QALOverlay::host() && triesLeft > 0) {
            tellUnusableWorkDirectory(path, triesLeft - 1);
            return;
        }
        QALToastUtil::showText(qalTr(QStringLiteral("该文件夹不能用作工作目录")) + QStringLiteral(": ") + path, 6000);
    });
}

} // namespace

// Leaves workdirPath pointing at the prepared folder: the configured one if it can be used, else
// the default.
void qalPrepareWorkDirectory()
{
    if (QALConfig::workdirPath().get().isEmpty()) {
        const QString path = defaultWorkDirPath();
        QALConfig::workdirPath().set(path);
        QALLoggerManager::info(QStringLiteral("默认工作路径为空, 恢复默认路径为  ") + path);
    }
    const QString path = QALConfig::workdirPath().get();
    if (!prepareOwnedWorkDirectory(path)) {
        QALLoggerManager::error(QStringLiteral("清理工作区失败  ") + path);
        // A folder of the user's is never written into: the default one
        // takes its place.
        const QString fallback = defaultWorkDirPath();
        tellUnusableWorkDirectory(path);
        // If the refused folder is the default itself, there is nothing else to fall back to. The
        // paths are cleaned first, so that a trailing slash does not make them look different.
        if (QDir::cleanPath(fallback) == QDir::cleanPath(path) || !prepareOwnedWorkDirectory(fallback)) {
            QALLoggerManager::error(QStringLiteral("清理工作区失败  ") + fallback);
            return;
        }
        // The setting changes only after the fallback has been prepared.
        QALConfig::workdirPath().set(fallback);
        QALLoggerManager::warning(QStringLiteral("工作路径不可用, 改用默认路径  ") + fallback);
        return;
    }
    QALLoggerManager::info(QStringLiteral("创建空的工作路径  ") + path);
}
