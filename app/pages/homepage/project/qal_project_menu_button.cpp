/*
 * Runs the project menu's open and save flows, which are static and asynchronous and share three
 * variables: a busy flag for each flow and the path of the last project. Saving picks a path, has
 * the generation's centre save its modified measurements, and only then writes the project file.
 * Opening first settles what the workspace still holds, then picks a file, applies its report
 * fields and hands its measurement paths to the centre of the generation that the file names. Each
 * flow carries its busy flag and the optional `done` through its callbacks, so both last until the
 * final step has run.
 */
#include "pages/homepage/project/qal_project_menu_button.h"

#include "cfg/qal_config.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "devices/imager/data/v0/qal_data_image_v0.h"
#include "pages/homepage/project/qal_project_file.h"
#include "pages/homepage/qal_generation_centre.h"
#include "pages/homepage/qal_popup_menu.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/dialogs/qal_file_dialogs.h"
#include "utils/qal_functions.h"
#include "utils/qal_import_result.h"
#include "utils/qal_logger.h"
#include "utils/qal_tr.h"
#include "utils/widget/qal_text.h"

#include <memory>

namespace {

// The flags belong to the process, not to one button, because the flows are static. They are
// changed only through holdFlag.
bool s_saving = false;
bool s_opening = false;
// The project file opened or saved last: the next save proposes it.
QString s_projectFile;

// Holds a re-entry flag for as long as any copy lives, so that every way out
// of an asynchronous flow clears it.
std::shared_ptr<void> holdFlag(bool& flag)
{
    // The flag is captured by reference and cleared later, so it must have static storage, as the
    // two above do.
    flag = true;
    // A shared_ptr built with a deleter runs it even for a null pointer, so the flag is cleared
    // when the last copy goes.
    return std::shared_ptr<void>(nullptr, [&flag](void*) { flag = false; });
}

QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// Lists the paths in the order of the centre's records. It is a template because each generation
// has its own centre type.
template <class Centre>
QStringList importedPaths(const Centre& centre)
{
    QStringList paths;
    for (const auto& record : centre.importedDataMap.get().records())
        paths << record->originalPath;
    return paths;
}

bool firstGenerationInUse()
{
    return QALConfig::analysisType().get() == QALAnalysisType::v0;
}

// Ends a save that failed: the log gets the fixed text, the toast its translation, and `done`
// hears false. The caller still has to return afterwards.
void failSave(const QString& error, const std::function<void(bool)>& done)
{
    QALLoggerManager::error(QStringLiteral("工程保存失败: ") + error);
    QALToastUtil::showText(qalTr(QStringLiteral("工程保存失败")) + QStringLiteral(": ") + error);
    if (done)
        done(false);
}

// Imports the listed measurements behind a progress overlay. `done` runs either from the batch's
// callback or, if the batch was not started, from the branch at the end.
template <class Centre>
void importInto(Centre& centre, const QALProjectFile::Opened& opened, const std::function<void(bool)>& done)
{
    auto closer = std::make_shared<QALOverlayCloser>(
        QALToastUtil::showProcessLoading(QStringLiteral("导入中"), &centre.importProgress));
    // Copied because `opened` is the caller's local and may be gone when the batch ends.
    const QList<QALImportResult> refused = opened.refusedPaths;
    // Refused entries count as listed. With 8 paths to import and 2 refused, `listed` is 10; if 1
    // import then fails, `all` holds 3 and the toast says 7 / 10.
    const int listed = int(opened.importPaths.size() + refused.size());
    const bool started =
        centre.importBatch(opened.importPaths, [closer, refused, listed, done](QList<QALImportResult> failed) {
            closer->close();
            const QList<QALImportResult> all = refused + failed;
            if (!all.isEmpty()) {
                QALFunctions::showErrorListMsg(QStringLiteral("工程导入:存在错误"), all);
                QALToastUtil::showText(qalProjectOpenedPartlyText(listed - int(all.size()), listed));
            }
            // Opened whole only without an error: the caller tells success.
            if (done)
                done(all.isEmpty());
        });
    // A false return is taken to mean that the callback will not run, so the overlay is closed and
    // the flow ended here.
    if (!started) {
        closer->close();
        const QString error = qalTr(QStringLiteral("正在导入数据，请稍后再试"));
        QALLoggerManager::error(QStringLiteral("导入工程文件失败: ") + error);
        QALToastUtil::showText(qalTr(QStringLiteral("导入工程文件失败")) + QStringLiteral(": ") + error);
        if (done)
            done(false);
    }
}

} // namespace

QString qalProjectOpenedPartlyText(int opened, int listed)
{
    return qalTr(QStringLiteral("工程打开存在错误")) + QStringLiteral(". ") + qalTr(QStringLiteral("已打开的测量"))
           + QStringLiteral(": %1 / %2").arg(opened).arg(listed);
}

QALProjectMenuButton::QALProjectMenuButton(QWidget* parent)
    : QALIconButton({}, QStringLiteral("images/project_on.png"), QStringLiteral("images/project.png"),
                    QStringLiteral("工程"), 32, 32, QColor(), QMargins(4, 8, 4, 8), parent)
{
    setOnTap([this] { openMenu(); });
}

// The menu actions capture nothing and pass no `done`, so they do not depend on this button still
// existing.
void QALProjectMenuButton::openMenu()
{
    QALPopupMenu::open(this, 160,
                       {{QStringLiteral("打开工程"), QStringLiteral("images/file.png"), [] { _openProject(); }},
                        {QStringLiteral("保存工程"), QStringLiteral("images/project_item.png"), [] { _saveProject(); }}});
}

// True from the moment a save is accepted, file picker included, until the last copy of its flag
// is gone. It is still true while `done` runs, so a save started directly from `done` is turned
// away.
bool QALProjectMenuButton::isSaving()
{
    return s_saving;
}

// Stays true while the confirmation dialogs wait, and during a save that was started from the open
// flow.
bool QALProjectMenuButton::isOpening()
{
    return s_opening;
}

void QALProjectMenuButton::_saveProject(std::function<void(bool)> done)
{
    if (s_saving) {
        if (done)
            done(false);
        return;
    }
    auto flag = holdFlag(s_saving);
    const QString title = QALConfig::reportTitle().get();
    QString path;
    try {
        // The name proposed is the last project's path, else the report title, else "project".
        const QString proposed = !s_projectFile.isEmpty() ? s_projectFile
                                 : title.isEmpty()           ? QStringLiteral("project")
                                                             : title;
        path = QALFunctions::saveFilePicker(proposed, QStringLiteral("qproj"), QStringLiteral("保存工程"));
    } catch (const std::exception& e) {
        failSave(QString::fromUtf8(e.what()), done);
        return;
    }
    // An empty path counts as a cancelled pick: the flow ends without a message.
    if (path.isEmpty()) {
        if (done)
            done(false);
        return;
    }
    auto closer = std::make_shared<QALOverlayCloser>(QALToastUtil::showProcessLoading(QStringLiteral("保存工程中")));
    const bool firstGeneration = firstGenerationInUse();
    qalWithCentre(firstGeneration, [&](auto& centre) {
        // The callback can outlive this lambda, so it keeps the centre's address by value. The
        // centre must stay alive until the save ends.
        auto* c = &centre;
        centre.saveImportedModified([c, flag, closer, path, done](QList<QALSaveFailure> failures) {
            // One measurement that fails to save stops the flow before the project file is
            // written. The message lists each as "key (error)".
            if (!failures.isEmpty()) {
                QStringList names;
                for (const QALSaveFailure& f : failures)
                    names << f.key + QStringLiteral(" (") + f.error + QStringLiteral(")");
                closer->close();
                failSave(names.join(QStringLiteral(", ")), done);
                return;
            }
            // The cover as it stands now is what lands: an edit made while
            // the file is written marks the cover edited again.
            const bool wasEdited = QALConfig::reportEditedFlag().get();
            QALConfig::reportEditedFlag().set(false);
            // The paths are collected here, after the measurements were saved, so the project
            // lists them as the records stand now.
            QALProjectFile::save(path, QALProjectData::fromConfig(importedPaths(*c)),
                                 [flag, closer, path, done, wasEdited](bool ok, const QString& why) {
                                     closer->close();
                                     if (!ok) {
                                         // Restored only if it was set before, so a failed write
                                         // does not mark an unedited cover as edited.
                                         if (wasEdited)
                                             QALConfig::reportEditedFlag().set(true);
                                         failSave(why, done);
                                         return;
                                     }
                                     // Remembered only after the file has landed, so a failed save
                                     // leaves the earlier proposal in place.
                                     s_projectFile = path;
                                     QALToastUtil::showText(qalTr(QStringLiteral("工程保存成功")) + QStringLiteral(": ")
                                                            + path);
                                     if (done)
                                         done(true);
                                 });
        });
    });
}

// Adds to whatever is imported already; emptying the workspace is the job of _openProject. A file
// that cannot be read leaves s_projectFile as it was.
void QALProjectMenuButton::_importProjectFile(const QString& path, std::function<void(bool)> done)
{
    QALProjectFile::Opened opened;
    try {
        opened = QALProjectFile::readAndApply(path);
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        QALLoggerManager::error(QStringLiteral("导入工程文件失败: ") + error);
        QALToastUtil::showText(qalTr(QStringLiteral("导入工程文件失败")) + QStringLiteral(": ") + error);
        if (done)
            done(false);
        return;
    }
    // Read, it is the project the user works on, even if some of it fails.
    s_projectFile = path;
    // The generation comes from the file, not from the settings as they stood before it was read.
    qalWithCentre(opened.firstGeneration, [&](auto& centre) { importInto(centre, opened, done); });
}

// Takes one of three ways: unsaved work leads to an offer to save, saved measurements to a
// question whether to clear them, and an empty workspace straight to the file picker.
void QALProjectMenuButton::_openProject(std::function<void(bool)> done)
{
    if (s_opening) {
        QALLoggerManager::debug(QStringLiteral("正在打开工程，忽略重复操作"));
        if (done)
            done(false);
        return;
    }
    auto flag = holdFlag(s_opening);
    bool hasImported = false;
    bool hasModified = false;
    qalWithCentre(firstGenerationInUse(), [&](auto& centre) {
        hasImported = centre.importedLength() > 0;
        hasModified = centre.getImportedModified();
    });
    const bool coverEdited = QALConfig::reportEditedFlag().get();
    QALLoggerManager::debug(QStringLiteral("打开工程文件 hasImported: %1, hasImportedModified: %2, coverEdited: %3")
                                .arg(boolText(hasImported), boolText(hasModified), boolText(coverEdited)));

    // Holds its own copy of the flag, so the flow stays marked as busy while a dialog keeps this
    // for later.
    auto pickAndImport = [flag, done] {
        const QStringList chosen =
            QALFunctions::fileDialogs().openFiles(QALToastUtil::host(), {QStringLiteral("qproj")}, false,
                                                  qalTr(QStringLiteral("打开工程")));
        if (chosen.isEmpty()) {
            QALLoggerManager::debug(QStringLiteral("用户取消了文件选择"));
            if (done)
                done(false);
            return;
        }
        const QString path = chosen.first();
        // Only success is told here; importInto and _importProjectFile have already shown their
        // errors.
        _importProjectFile(path, [flag, path, done](bool ok) {
            if (ok)
                QALToastUtil::showText(qalTr(QStringLiteral("工程打开成功")) + QStringLiteral(": ") + path);
            if (done)
                done(ok);
        });
    };

    // An edited cover counts only together with imported measurements; without them the picker
    // opens at once.
    if (hasImported && (hasModified || coverEdited)) {
        // Save first; the user opens again once nothing is unsaved, so that a
        // project always opens into an empty workspace.
        QALToastUtil::showConfirmDialog(QStringLiteral("当前工程有未保存内容,是否保存?"), [flag, done](int answer) {
            if (answer != 1) {
                if (done)
                    done(false);
                return;
            }
            // Reports false even when the save succeeds, because no project has been opened.
            _saveProject([flag, done](bool) {
                if (done)
                    done(false);
            });
        });
        return;
    }
    if (hasImported) {
        QALToastUtil::showConfirmDialog(QStringLiteral("是否清空当前工作区并打开新工程?"),
                                        [flag, done, pickAndImport](int answer) {
                                            if (answer != 1) {
                                                if (done)
                                                    done(false);
                                                return;
                                            }
                                            // The generation is read again when the answer
                                            // arrives, so the centre cleared is the one in use at
                                            // that time.
                                            qalWithCentre(firstGenerationInUse(),
                                                       [](auto& centre) { centre.clearImported(); });
                                            QALLoggerManager::debug(QStringLiteral("已清空工作区，准备打开新工程"));
                                            pickAndImport();
                                        });
        return;
    }
    pickAndImport();
}
