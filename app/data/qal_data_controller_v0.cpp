/*
 * Imports first-generation measurement folders and answers what the shared data centre base asks
 * about such records. An import runs its checks synchronously, then lets the record load itself;
 * the load's callback picks a free key and puts the record into newDataMap just before reporting
 * success. Records in importedDataMap and newDataMap both count when looking for duplicates and
 * when freeing memory at the end. Video players belong to QALDataController, which is looked up on
 * each use, so the code here also has to work while that service is not registered.
 */
#include "data/qal_data_controller_v0.h"

#include "cfg/qal_config.h"
#include "cfg/qal_scenario_type_convert.h"
#include "data/qal_data_controller.h"
#include "data/qal_import_checks.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "devices/imager/data/v0/qal_loss_v0.h"
#include "utils/qal_import_result.h"
#include "utils/qal_logger.h"
#include "utils/qal_service_locator.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace {

using Code = QALQdatFileImportErrorCode;

// QFileInfo::canonicalFilePath resolves links and ".." but returns an empty string for a path that
// does not exist. The fallback to the cleaned absolute path keeps two different missing folders
// from comparing equal as empty strings.
QString canonicalFolder(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : canonical;
}

} // namespace

QALDataControllerV0::QALDataControllerV0(QObject* parent) : QObject(parent), QALDataCentre<QALDataImageV0>(this) {}

QALDataControllerV0::~QALDataControllerV0()
{
    // The maps hold shared pointers, so a record may outlive the controller in another holder;
    // clearMemory is called on it regardless.
    for (const RecordPtr& r : importedDataMap.get().records())
        r->clearMemory();
    for (const RecordPtr& r : newDataMap.records())
        r->clearMemory();
}

QALDataControllerV0* QALDataControllerV0::to() { return QALServices::find<QALDataControllerV0>(); }

QALDataControllerV0* QALDataControllerV0::initConfig()
{
    initCentre();
    return this;
}

// Null until the second-generation controller is registered, so callers test the result before
// using it.
QALVideoPlayerCache* QALDataControllerV0::videoPlayerMap() const
{
    QALDataController* v1 = QALDataController::to();
    return v1 ? v1->videoPlayerMap : nullptr;
}

void QALDataControllerV0::disposeVideoPlayer(const QString& videoPath)
{
    if (QALVideoPlayerCache* cache = videoPlayerMap())
        cache->disposeVideoPlayer(videoPath);
    else
        QALLoggerManager::error(QStringLiteral("需要移除的文件不存在  ") + videoPath + QStringLiteral("  0  list:"));
}

void QALDataControllerV0::updateVideoPlayerState(const QString& videoPath)
{
    if (QALVideoPlayerCache* cache = videoPlayerMap())
        cache->updateVideoPlayerState(true, videoPath);
    else
        QALLoggerManager::error(QStringLiteral("需要更新状态的文件不存在  ") + videoPath);
}

void QALDataControllerV0::runImport(const QString& path, ImportDone done)
{
    QALLoggerManager::info(QStringLiteral("导入一个新文件 ") + path);
    // Logs the reason and reports the code through done. It captures by reference, so it may be
    // used only before runImport returns; the loadInfo callback captures by value and calls done
    // itself.
    const auto fail = [&](Code code, const QString& text, const QString& member = QString()) {
        QALLoggerManager::warning(member.isEmpty() ? text + path
                                                   : text + path + QStringLiteral("    ") + member + QStringLiteral("  "));
        done(code);
    };
    if (!checkWorkDiskFreeSpace())
        return fail(Code::workDiskSpaceNotEnough, QStringLiteral("工作磁盘空间不足: "));
    const QString folder = QDir::cleanPath(path);
    const QString canonical = canonicalFolder(folder);
    // QDir::dirName keeps the name of "dir/" that QFileInfo would lose.
    const QString dirName = QDir(folder).dirName();
    // Only the last dot counts, and not one in first place: "run.3.x" gives "run.3", while ".x"
    // stays whole.
    const int dot = int(dirName.lastIndexOf(QLatin1Char('.')));
    const QString name = dot > 0 ? dirName.left(dot) : dirName;
    // Saved and newly imported records are both searched, by canonical path, so a link to a folder
    // already held is refused while another folder of the same name passes.
    for (const RecordPtr& r : importedDataMap.get().records() + newDataMap.records()) {
        if (canonicalFolder(r->dataDir) == canonical)
            return fail(Code::repetitious, QStringLiteral("文件重复导入: "));
    }
    // The name becomes part of the media file paths below, so it is checked before any of them is
    // built.
    if (!QALBaseData::isPlainFileName(name))
        return fail(Code::unknown, QStringLiteral("导入文件名无效: "));
    if (!QFileInfo(folder).isDir())
        return fail(Code::notFound, QStringLiteral("导入文件夹不存在: "));
    importDataDir = folder;
    QALLoggerManager::debug(QStringLiteral("直接使用原始数据目录: ") + importDataDir);
    const QDir dir(folder);
    const QString infoDat = dir.filePath(QStringLiteral("info.dat"));
    if (!QFileInfo(infoDat).isFile())
        return fail(Code::infoJsonNotFound, QStringLiteral("info.dat文件未找到: "), infoDat);
    QString error;
    // A failure to tell the device type is only logged; the import goes on with the type that was
    // returned.
    const QALDeviceType device = qalFirstGenerationDeviceType(infoDat, &error);
    if (!error.isEmpty())
        QALLoggerManager::error(QStringLiteral("读取info.dat判断DJIType失败: ") + error);
    // The presence of "<name>.mp4" alone decides for video. Anything else is taken as an image and
    // then needs "<name>.jpg", or the import is refused.
    const QALDataFileType type = QFileInfo(dir.filePath(name + QStringLiteral(".mp4"))).isFile()
                                     ? QALDataFileType::video
                                     : QALDataFileType::image;
    QALLoggerManager::debug(QStringLiteral("导入文件类型为  ") + qalLabel(type));
    if (type == QALDataFileType::image) {
        const QString photo = dir.filePath(name + QStringLiteral(".jpg"));
        if (!QFileInfo(photo).isFile())
            return fail(Code::cameraImgNotFound, QStringLiteral("相机图片未找到: "), photo);
        // Refuses once the count has reached the limit, so the record that would be number
        // kMaxImages + 1 is the first one turned away.
        if (importedImgDataNums() >= kMaxImages)
            return fail(Code::imgDataExceeded, QStringLiteral("导入图片类型数据超出上限: ") + path
                                                   + QStringLiteral("    importType=") + qalLabel(type) + QString());
    } else if (importedVideoDataNums() >= kMaxVideos) {
        return fail(Code::videoDataExceeded, QStringLiteral("导入视频类型数据超出上限: ") + path
                                                 + QStringLiteral("    importType=") + qalLabel(type) + QString());
    }

    auto record = std::make_shared<QALDataImageV0>(name, folder, folder, device, type);
    // The level text of a photo is read off the event loop; the record is
    // filed when it is back.
    QPointer<QALDataControllerV0> self(this);
    // The callback holds the shared pointer, which keeps the record alive until loading ends, as
    // nothing else owns it yet.
    record->loadInfo([self, record, path, folder, name, type, done](bool ok, const QString& error) {
        // The controller was destroyed during loading: there is no map to file the record in, so
        // its memory is released and done is not called.
        if (!self) {
            record->clearMemory();
            return;
        }
        if (!ok) {
            record->clearMemory();
            QALLoggerManager::warning(QStringLiteral("数据文件读取失败: ") + path + QStringLiteral("  ") + error);
            done(Code::unknown);
            return;
        }
        // The key is chosen here, not before loading, so that keys taken in the meantime are seen.
        // With "A" and "A#2" taken, the loop stops at n = 3 and the key is "A#3".
        QString key = name;
        for (int n = 2; self->keyTaken(key); ++n)
            key = name + QStringLiteral("#") + QString::number(n);
        // The record must carry the same key as the map entry, because QALDataList::keyOf reads it
        // from the record.
        QALDataList::setKeyOf(*record, key);
        self->newDataMap.insert(key, record);
        QALLoggerManager::info(QStringLiteral("导入成功: ") + path + QStringLiteral("  文件类型: ") + qalLabel(type)
                               + QStringLiteral("  数据目录: ") + folder);
        done(Code::ok);
    });
}

void QALDataControllerV0::takeSettingsFromFirstRecord(QALDataImageV0& r)
{
    // A first-generation record's device name holds the device model.
    QALConfig::devName().set(r.deviceName.get());
    QALConfig::devType().set(r.deviceName.get());
    QALConfig::devId().set(r.deviceId.get());
    QALConfig::devVersion().set(r.version.get());
}

void QALDataControllerV0::clearModified(QALDataImageV0& r) { r.setModified(); }

void QALDataControllerV0::releasePlayers(QALDataImageV0& r)
{
    if (QALVideoPlayerCache* cache = videoPlayerMap())
        cache->releaseRecord(&r, r.dataDir);
}

// Saves synchronously: done has already run when this returns.
void QALDataControllerV0::saveRecord(const RecordPtr& record, std::function<void(bool, const QString&)> done)
{
    QString error;
    const bool ok = record->saveData(&error);
    done(ok, error);
}

// Unless the analysis type is v0, the second-generation controller's sort switch decides for these
// records too; this controller's own switch serves otherwise, or when that controller is not
// registered.
bool QALDataControllerV0::sortAscendingInUse() const
{
    if (QALConfig::analysisType().get() != QALAnalysisType::v0) {
        if (const QALDataController* v1 = QALDataController::to())
            return v1->isSortAscending.get();
    }
    return isSortAscending.get();
}

double QALDataControllerV0::leakRateInConfiguredUnit(const QALDataImageV0& r) const
{
    // First-generation records hold their gas as text: every one counts as air.
    return QALScenarioTypeConvert::tran(QALScenarioSceneGasType::air, QALConfig::gasLeakageUnit().get(),
                                        r.gasLeakage.get())
        .value_or(0.0);
}

// Selected gas keys without a record are skipped. The result is at least 1, even with nothing
// selected.
int QALDataControllerV0::gasTotalsRows() const
{
    QList<const QALDataImageV0*> gas;
    for (const QString& key : selectedDataList.gasList())
        if (const auto r = recordOf(key))
            gas.append(r.get());
    return std::max<int>(1, int(qal_loss_v0::totals(gas).size()));
}
