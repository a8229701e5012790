#pragma once

#include "app/app_export.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QALDataListCentre;

// Every import the data panel starts: drops, the picker's local import and
// the expansion of a first-generation export folder.
class APP_EXPORT QALImportBatch {
public:
    // Imports `paths` one after the other under the progress overlay,
    // refreshes once and lists every failure under `heading` (a source
    // text). `done(failed)` runs once: true when an import failed or the
    // batch was refused because another one runs.
    static void run(const std::shared_ptr<QALDataListCentre>& centre, const QStringList& paths,
                    const QString& heading, std::function<void(bool failed)> done = {});

    // A drop on the panel of the centre's generation.
    static void drop(const std::shared_ptr<QALDataListCentre>& centre, const QStringList& paths);

    // The measurement folders of a first-generation export folder (its
    // direct sub-folders, by name; hidden and system folders skipped).
    // False, after a toast, when the folder holds no "usrInfo.ini".
    static bool expandExportFolder(const QString& folder, QStringList* folders);
    // The same, and a toast when the folder holds no measurement folder:
    // the non-empty list of folders to import, or nothing.
    static QStringList measurementFolders(const QString& folder);

    static const QString dropHeading; // "直接拖入: 文件导入失败"
    static const QString localHeading; // "本地导入: 存在错误"
};
