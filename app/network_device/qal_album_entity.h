#pragma once

#include "app/app_export.h"
#include "utils/qal_enum.h"
#include "utils/qal_observable.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QALNetworkController;

// State of one file queued for download; `value` is the index.
QAL_ENUM(QALPhotoDownLoadStatus, "QALPhotoDownLoadStatus", wait, downloading, successful, failed, alreadyExist,
         notFound);
QAL_ENUM_LABELS(QALPhotoDownLoadStatus, "等待下载", "正在下载", "下载成功", "下载失败", "已存在", "未找到");

// One measurement file on the device.
class APP_EXPORT QALPhotoEntity {
public:
    Observable<bool> isSelected{false};
    QString deviceFolder; // "deviceType-deviceId" of the device it came from
    QString album;
    QString name; // without extension, as the device sent it
    Observable<QALPhotoDownLoadStatus> status{QALPhotoDownLoadStatus::wait};
    Observable<double> progress{0.0}; // 0 to 1
    QString reason;                   // why the last download failed, for its row; set before `status`
    std::optional<QByteArray> thumbnail;
    Observable<bool> isVisible{true}; // false while the time filter hides the file
    QString time;                     // "yyyy-MM-dd HH:mm:ss.zzz", read from the name

    // Text form of `time`.
    static QString timeText(const QDateTime& time);
    static QDateTime parseTime(const QString& text);
};

using QALPhotoEntityPtr = std::shared_ptr<QALPhotoEntity>;

// One album of the device. `photos` and `showPhotos` hold the same entity
// objects, so a selection made through one is seen through the other.
class APP_EXPORT QALAlbumEntity {
public:
    Observable<bool> isSelected{false};
    QString name;
    QList<QALPhotoEntityPtr> photos;
    Observable<QList<QALPhotoEntityPtr>> showPhotos;
    Observable<bool> isAscending{false};
    std::optional<QByteArray> thumbnail;

    // Sorts `showPhotos` by name (UTF-16 code units) in the direction of
    // `isAscending` and notifies its watchers.
    void updateSort();
    // Shows only the files whose time lies within the controller's filter
    // (date part of the date values, time of day of the time values, both
    // bounds included, to the second).
    void updateFilterWithTime(const QALNetworkController& controller);
    void updateFilterWithTime();
    // Shows every file again, sorted as `isAscending` asks.
    void cancelFilterWithTime();
};

using QALAlbumEntityPtr = std::shared_ptr<QALAlbumEntity>;
