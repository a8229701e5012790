/*
 * Runs imports for the data panel and turns dropped or chosen folders into the paths to import.
 * run() shows the progress overlay, starts the batch on the centre and lists the failures when it
 * answers. drop() sends second-generation paths straight to run(), while a first-generation drop
 * is first expanded into its measurement folders. The expansion helpers show their own toasts, so
 * callers only need to test for an empty result.
 */
#include "pages/workpage/import/qal_import_batch.h"

#include "pages/workpage/import/qal_datalist_centre.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_file.h"
#include "utils/qal_functions.h"
#include "utils/qal_import_result.h"
#include "utils/qal_logger.h"
#include "utils/qal_tr.h"

#include <QDir>
#include <QFileInfo>

const QString QALImportBatch::dropHeading = QStringLiteral("直接拖入: 文件导入失败");
const QString QALImportBatch::localHeading = QStringLiteral("本地导入: 存在错误");

void QALImportBatch::run(const std::shared_ptr<QALDataListCentre>& centre, const QStringList& paths,
                         const QString& heading, std::function<void(bool)> done)
{
    // Nothing to import counts as success: done gets false and no overlay appears.
    if (!centre || paths.isEmpty()) {
        if (done)
            done(false);
        return;
    }
    // Reset before the overlay is created, so that it does not start at the value the last batch
    // left.
    centre->importProgress().set(0.0);
    // Shared by the continuation: the overlay closes when the batch answers
    // and, should it never answer, when the continuation is dropped.
    auto closer = std::make_shared<QALOverlayCloser>(
        QALToastUtil::showProcessLoading(QStringLiteral("导入中"), &centre->importProgress()));
    const bool started = centre->importBatch(paths, [closer, heading, done](QList<QALImportResult> failures) {
        closer->close();
        if (!failures.isEmpty())
            QALFunctions::showErrorListMsg(heading, failures);
        if (done)
            done(!failures.isEmpty());
    });
    // The centre refused the batch, so the overlay is closed here and the caller is told it
    // failed.
    if (!started) {
        closer->close();
        QALToastUtil::showText(QStringLiteral("正在导入数据，请稍后再试"));
        if (done)
            done(true);
    }
}

void QALImportBatch::drop(const std::shared_ptr<QALDataListCentre>& centre, const QStringList& paths)
{
    if (!centre || paths.isEmpty())
        return;
    if (!centre->firstGeneration()) {
        run(centre, paths, dropHeading);
        return;
    }
    // A first-generation drop stands for one export folder; two or more are turned down whole, and
    // none of them is imported.
    if (paths.size() > 1) {
        QALToastUtil::showText(QStringLiteral("错误: 只能导入一个文件夹"));
        return;
    }
    const QStringList folders = measurementFolders(paths.first());
    if (!folders.isEmpty())
        run(centre, folders, dropHeading);
}

bool QALImportBatch::expandExportFolder(const QString& folder, QStringList* folders)
{
    // Cleared before any check, so a false return always leaves an empty list and no entries from
    // an earlier call.
    folders->clear();
    // The folder counts as an export only if usrInfo.ini lies directly in it. An empty path is
    // tested first, since QDir would take it for the current directory.
    if (folder.isEmpty() || !FileExtension::secureExistsAsync(QDir(folder).filePath(QStringLiteral("usrInfo.ini")))) {
        QALToastUtil::showText(qalTr(QStringLiteral("错误")) + QStringLiteral(": usrInfo.ini ") +
                               qalTr(QStringLiteral("文件不存在")));
        return false;
    }
    // Sorted by name so that the batch order does not depend on the file
    // system; hidden folders are not listed (no QDir::Hidden).
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        // Folders that removable media and other systems add on their own.
        if (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char('$')) ||
            name.compare(QStringLiteral("System Volume Information"), Qt::CaseInsensitive) == 0)
            continue;
        const QString path = entry.absoluteFilePath();
        if (!folders->contains(path))
            folders->append(path);
    }
    return true;
}

QStringList QALImportBatch::measurementFolders(const QString& folder)
{
    QStringList folders;
    if (!expandExportFolder(folder, &folders))
        return {};
    // The export is valid but has no sub-folder to import; the empty list returned makes drop()
    // stop.
    if (folders.isEmpty()) {
        QALLoggerManager::warning(QStringLiteral("导出文件夹中没有数据文件夹: ") + folder);
        QALToastUtil::showText(QStringLiteral("错误: 文件夹为空"));
    }
    return folders;
}
