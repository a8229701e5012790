#pragma once

#include "app/app_export.h"
#include "utils/qal_enum.h"

#include <QString>

// Why an import was refused. Indexes are a stored form: never reorder, insert
// or remove values.
QAL_ENUM(QALQdatFileImportErrorCode, "QALQdatFileImportErrorCode", ok, unknown, repetitious, formatError, notFound,
         decompressionFailed, thumbnailNotFound, cameraImgNotFound, doaImgNotFound, infoJsonNotFound, doaDataNotFound,
         wavNotFound, cameraVideoNotFound, imgDataExceeded, videoDataExceeded, screencapVideoNotFound,
         workDiskSpaceNotEnough);
QAL_ENUM_LABELS(QALQdatFileImportErrorCode, "导入成功", "未知错误", "重复添加", "文件格式错误", "文件不存在",
                "解压失败", "缩略图未找到", "相机图片未找到", "云图图像未找到", "配置文件未找到", "算法数据文件未找到",
                "音频文件未找到", "相机视频未找到", "照片文件上限", "录像文件上限", "录屏视频未找到",
                "工作磁盘空间不足");
// The second text shown with the label: the limit of the two "exceeded"
// codes, empty otherwise.
APP_EXPORT QString qalImportErrorDetail(QALQdatFileImportErrorCode code);

// One failed import: the file and why it was refused.
struct QALImportResult {
    QString filePath;
    QALQdatFileImportErrorCode code = QALQdatFileImportErrorCode::unknown;

    bool operator==(const QALImportResult& o) const { return filePath == o.filePath && code == o.code; }
};
