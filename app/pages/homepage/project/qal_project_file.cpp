/*
 * Saves a project as a JSON object, reads one back into the shared configuration, and corrects its
 * file list when a listed file is moved. The path of the current project is shared state: saving
 * and opening set it, and a followed move rewrites whichever project it names. Background saves
 * and rewrites run on a pool but pass through one queue per project path, so a rewrite reads what
 * the save before it left. Files inside the project's folder are stored relative to it and
 * resolved against it on reading, so the folder can be moved as a whole.
 */
#include "pages/homepage/project/qal_project_file.h"

#include "cfg/qal_config.h"
#include "devices/imager/data/qal_data_image_v1.h"
#include "utils/custom_toast/qal_toast_util.h"
#include "utils/qal_logger.h"
#include "utils/qal_tr.h"
#include "utils/qal_import_result.h"
#include "utils/qal_json.h"
#include "utils/qal_run_in_pool.h"
#include "utils/qal_safe_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <deque>
#include <map>
#include <utility>

namespace {

// Both sides are made canonical first, so a folder reached through a link still counts as the same
// folder. A canonical path is empty when the file does not exist; the path is then returned as it
// was given.
QString relativeInside(const QDir& folder, const QString& path)
{
    const QString canonicalFolder = QFileInfo(folder.absolutePath()).canonicalFilePath();
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    if (canonicalFolder.isEmpty() || canonicalPath.isEmpty())
        return path;
    const QString relative = QDir(canonicalFolder).relativeFilePath(canonicalPath);
    // With the folder /p, /p/a/x becomes "a/x", while /q/x would become "../q/x" and so keeps its
    // full path. An absolute result means there is no relative route, as between two Windows
    // drives.
    if (relative.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(relative))
        return path;
    return relative;
}

// Empty means that no project is current. There is no lock, so it must be touched from one thread
// only; work sent to the pool takes its own copy of the path instead.
QString& currentProject()
{
    static QString path;
    return path;
}

// Where a path points, also once the file is gone: its folder resolved,
// its name kept.
QString placeOf(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    // Only the folder is resolved, because a moved file has no canonical path any more. If the
    // folder is gone as well, the cleaned absolute path is the best that can be compared.
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : folder + QLatin1Char('/') + info.fileName();
}

// The key is plain Latin-1, but the expected type is Chinese text and must be decoded as UTF-8.
// For "logoSwitch" and "布尔值" the message is: "logoSwitch" 不是布尔值.
QString typeError(const char* key, const char* expected)
{
    return QStringLiteral("\"%1\" 不是%2").arg(QString::fromLatin1(key), QString::fromUtf8(expected));
}

// Missing and null give the default; another type fails.
QString readText(const QALJson& obj, const char* key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw QALProjectError(typeError(key, "文本").toStdString());
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

// Takes a snapshot by value, so it can be handed to a pooled save without the pool reading the
// configuration. The file list comes from the caller, as it is not taken from the configuration.
QALProjectData QALProjectData::fromConfig(const QStringList& importedFiles)
{
    QALProjectData d;
    d.firstGeneration = QALConfig::analysisType().get() == QALAnalysisType::v0;
    d.importedFiles = importedFiles;
    d.homePageLogoPath = QALConfig::homePageLogoPath().get();
    d.logoSwitch = QALConfig::logoSwitch().get();
    d.logoScale = QALConfig::logoScale().get();
    d.reportTitle = QALConfig::reportTitle().get();
    d.companyName = QALConfig::companyName().get();
    d.testerName = QALConfig::testerName().get();
    d.suggestion = QALConfig::suggestion().get();
    d.reportDate = QALConfig::reportDateStr().get();
    d.devType = QALConfig::devType().get();
    d.devVersion = QALConfig::devVersion().get();
    return d;
}

// The project path is needed only to decide which files lie inside its folder; nothing is written
// here. The keys must match those read by readAndApply, and "importedFiles" also those used by
// rewriteListing.
QByteArray QALProjectFile::toJson(const QALProjectData& d, const QString& projectPath)
{
    const QDir folder = QFileInfo(projectPath).absoluteDir();
    QALJson files = QALJson::array();
    for (const QString& path : d.importedFiles)
        files.push_back(relativeInside(folder, path).toStdString());
    QALJson obj = QALJson::object();
    obj["version"] = d.firstGeneration ? "V0" : "V1";
    obj["importedFiles"] = files;
    obj["homePageLogoPath"] = d.homePageLogoPath.toStdString();
    obj["logoSwitch"] = d.logoSwitch;
    // JSON has no NaN or infinity, so a non-finite scale is stored as 1.0, the same value a
    // missing scale gets on reading.
    obj["logoScale"] = std::isfinite(d.logoScale) ? d.logoScale : 1.0;
    obj["reportTitle"] = d.reportTitle.toStdString();
    obj["companyName"] = d.companyName.toStdString();
    obj["testerName"] = d.testerName.toStdString();
    obj["suggestion"] = d.suggestion.toStdString();
    obj["reportDate"] = d.reportDate.toStdString();
    obj["devType"] = d.devType.toStdString();
    obj["devVersion"] = d.devVersion.toStdString();
    return QByteArray::fromStdString(obj.dump(2));
}

// Saves on the calling thread, without the queue, and throws on failure. The project becomes
// current only after the file has landed, so a failed write leaves the previous one current.
void QALProjectFile::write(const QString& projectPath, const QALProjectData& data)
{
    QString why;
    if (!QALSafeFile::save(projectPath, toJson(data, projectPath), &why))
        throw QALProjectError(why.toStdString());
    currentProject() = projectPath;
}

QString QALProjectFile::current() { return currentProject(); }

void QALProjectFile::forgetCurrent() { currentProject().clear(); }

namespace {

// What one rewrite of the listing found.
struct ListingRewrite {
    // Starts as unlisted, which also covers a project file that is absent or has no usable list:
    // nothing is written and followMove stays silent. Only failed is passed on to the caller.
    enum { unlisted, rewritten, failed } outcome = unlisted;
    QString why;
};

// Reads the project, names `to` where it listed `from`, and lands the file;
// on a pooled thread.
ListingRewrite rewriteListing(const QString& projectPath, const QString& from, const QString& to)
{
    ListingRewrite result;
    QFile file(projectPath);
    if (!QFileInfo(projectPath).isFile())
        return result;
    if (file.size() > 64 * 1024 * 1024 || !file.open(QIODevice::ReadOnly)) {
        result.outcome = ListingRewrite::failed;
        result.why = file.errorString();
        return result;
    }
    // Parsing is told not to throw; unreadable text gives a value that is not an object, so the
    // check below leaves such a file untouched.
    QALJson obj = QALJson::parse(file.readAll().toStdString(), nullptr, false);
    file.close();
    if (!obj.is_object() || !obj.contains("importedFiles") || !obj["importedFiles"].is_array())
        return result;
    const QDir folder = QFileInfo(projectPath).absoluteDir();
    // Compared by place, since the file has already left `from`. In a project in /p, the entry
    // "a/x" resolves to /p/a/x and matches a move from there; if it went to /p/b/x, the entry
    // becomes "b/x". An absolute entry passes through filePath unchanged.
    const QString moved = placeOf(from);
    bool listed = false;
    for (QALJson& entry : obj["importedFiles"]) {
        if (!entry.is_string())
            continue;
        const QString stored = QString::fromStdString(entry.get<std::string>());
        if (stored.isEmpty() || placeOf(folder.filePath(QDir::cleanPath(stored))) != moved)
            continue;
        entry = relativeInside(folder, to).toStdString();
        listed = true;
    }
    if (!listed)
        return result;
    // The whole parsed object is written back, so keys this code does not know survive the
    // rewrite.
    result.outcome = QALSafeFile::save(projectPath, QByteArray::fromStdString(obj.dump(2)), &result.why)
                         ? ListingRewrite::rewritten
                         : ListingRewrite::failed;
    return result;
}

// The writes of each project (renames followed, the user's saves), one at a
// time: a write that comes while one is under way starts only once that one
// has landed, so that none is written over.
std::map<QString, std::deque<std::function<void()>>>& writeQueues()
{
    static std::map<QString, std::deque<std::function<void()>>> queues;
    return queues;
}

// The finished write stays at the front until this point, which marks the project as busy. An
// emptied queue is erased, so the map holds only projects with writes under way.
void nextWrite(const QString& projectPath)
{
    auto& queues = writeQueues();
    const auto it = queues.find(projectPath);
    if (it == queues.end())
        return;
    it->second.pop_front();
    if (it->second.empty())
        queues.erase(it);
    else
        it->second.front()();
}

// Queues `work` behind the project's writes: it runs on the pool once they
// have landed, then `done` with its result on the window's thread.
template <class Work, class Done>
void queueWrite(const QString& projectPath, Work work, Done done)
{
    auto& queue = writeQueues()[projectPath];
    queue.push_back([projectPath, work = std::move(work), done = std::move(done)] {
        // `done` runs before the next write starts. If it queues another write for the same
        // project, the finished one still holds the front, so the new one waits its turn.
        qalRunInPool(work, QCoreApplication::instance(), [projectPath, done](const auto& result) {
            done(result);
            nextWrite(projectPath);
        });
    });
    // A size of one means nothing was under way, so this write starts at once. A second one makes
    // the size two and is started later by nextWrite.
    if (queue.size() == 1)
        queue.front()();
}

struct SaveResult {
    bool ok = false;
    QString why;
};

} // namespace

void QALProjectFile::save(const QString& projectPath, QALProjectData data,
                          std::function<void(bool ok, const QString& why)> done)
{
    // The project becomes current before its file has landed, so a move reported in the meantime
    // is queued behind this save and finds the new listing.
    const QString before = std::exchange(currentProject(), projectPath);
    queueWrite(
        projectPath,
        [projectPath, data = std::move(data)] {
            SaveResult result;
            // Building the JSON looks up canonical paths on disk, so it is done on the pool as
            // well, from the data captured when the save was asked for.
            result.ok = QALSafeFile::save(projectPath, toJson(data, projectPath), &result.why);
            return result;
        },
        [projectPath, before, done = std::move(done)](const SaveResult& result) {
            // A failed save gives back the previous project only if this one is still current;
            // otherwise it would undo a project opened or saved since.
            if (!result.ok && currentProject() == projectPath)
                currentProject() = before;
            if (done)
                done(result.ok, result.why);
        });
}

// The project is fixed at the time of the call, so a later switch to another project does not
// redirect the rewrite. Without a current project nothing happens, and `failed` is not called.
void QALProjectFile::followMove(const QString& from, const QString& to, std::function<void(const QString& why)> failed)
{
    const QString projectPath = currentProject();
    if (projectPath.isEmpty())
        return;
    queueWrite(
        projectPath, [projectPath, from, to] { return rewriteListing(projectPath, from, to); },
        [projectPath, from, to, failed = std::move(failed)](const ListingRewrite& done) {
            if (done.outcome == ListingRewrite::failed) {
                QALLoggerManager::error(QStringLiteral("工程文件未能更新 %1: %2").arg(projectPath, done.why));
                if (failed)
                    failed(done.why);
            } else if (done.outcome == ListingRewrite::rewritten) {
                QALLoggerManager::info(QStringLiteral("工程文件已更新 %1: %2 -> %3").arg(projectPath, from, to));
            }
        });
}

void QALProjectFile::followArchiveMoves()
{
    // Both statics last as long as the program: the flag turns repeated calls into no-ops, so a
    // move is never followed twice, and the subscription stays held after this function returns.
    static QALSubscription subscription;
    static bool following = false;
    if (std::exchange(following, true))
        return;
    subscription = QALDataImageV1::archiveMoves().subscribe([](const QALDataImageV1::ArchiveMove& move) {
        followMove(move.from, move.to, [](const QString& why) {
            QALToastUtil::showText(qalTr(QStringLiteral("工程保存失败")) + QStringLiteral(": ") + why);
        });
    });
}

// Applies the settings itself but only returns the file paths; importing them is left to the
// caller. Throws QALProjectError for a file it cannot read or a value of the wrong type.
QALProjectFile::Opened QALProjectFile::readAndApply(const QString& projectPath)
{
    QFile file(projectPath);
    if (!QFileInfo(projectPath).isFile())
        throw QALProjectError("工程文件不存在");
    // A project lists file paths and a few texts; anything larger is not one.
    if (file.size() > 64 * 1024 * 1024)
        throw QALProjectError("工程文件过大");
    if (!file.open(QIODevice::ReadOnly))
        throw QALProjectError(file.errorString().toStdString());
    const QALJson obj = QALJson::parse(file.readAll().toStdString(), nullptr, false);
    if (!obj.is_object())
        throw QALProjectError("工程文件不是JSON对象");
    // Set only once the text has proved to be a JSON object, so a missing, oversized or malformed
    // file leaves the previous project current.
    currentProject() = projectPath;

    // Each setting is written even when its key is missing, so no text of the previously open
    // project lingers.
    QALConfig::reportTitle().set(readText(obj, "reportTitle"));
    QALConfig::companyName().set(readText(obj, "companyName"));
    QALConfig::testerName().set(readText(obj, "testerName"));
    QALConfig::suggestion().set(readText(obj, "suggestion"));
    QALConfig::reportDateStr().set(readText(obj, "reportDate"));
    QALConfig::devType().set(readText(obj, "devType"));
    QALConfig::devVersion().set(readText(obj, "devVersion"));
    QALConfig::homePageLogoPath().set(readText(obj, "homePageLogoPath"));
    bool logoSwitch = false;
    if (const auto it = obj.find("logoSwitch"); it != obj.end() && !it->is_null()) {
        if (!it->is_boolean())
            throw QALProjectError(typeError("logoSwitch", "布尔值").toStdString());
        logoSwitch = it->get<bool>();
    }
    QALConfig::logoSwitch().set(logoSwitch);
    double logoScale = 1.0;
    if (const auto it = obj.find("logoScale"); it != obj.end() && !it->is_null()) {
        // Any JSON number: a hand-edited "2" is as good as "2.0".
        if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() <= 0)
            throw QALProjectError(typeError("logoScale", "小数").toStdString());
        logoScale = it->get<double>();
    }
    QALConfig::logoScale().set(logoScale);

    Opened opened;
    // Only the exact text "V0" selects the first generation; a missing version or any other text
    // counts as the later one.
    opened.firstGeneration = readText(obj, "version") == QLatin1String("V0");
    const auto files = obj.find("importedFiles");
    if (files == obj.end() || files->is_null())
        return opened;
    if (!files->is_array())
        throw QALProjectError(typeError("importedFiles", "列表").toStdString());
    const QDir folder = QFileInfo(projectPath).absoluteDir();
    for (const QALJson& entry : *files) {
        if (!entry.is_string())
            throw QALProjectError(typeError("importedFiles", "文本列表").toStdString());
        const QString stored = QString::fromStdString(entry.get<std::string>());
        // A bad path is collected rather than thrown, so one such entry does not keep the others
        // from being imported. An entry that is not text fails the whole read.
        if (stored.isEmpty() || stored.contains(QChar(0))) {
            opened.refusedPaths << QALImportResult{stored, QALQdatFileImportErrorCode::unknown};
            continue;
        }
        if (QDir::isAbsolutePath(stored)) {
            opened.importPaths << QDir::cleanPath(stored);
            continue;
        }
        // A relative entry names a file inside the project's folder.
        const QString cleaned = QDir::cleanPath(stored);
        // Cleaning comes first so that hidden climbs show: "a/../../x" becomes "../x" and is
        // refused, while "a/../x" becomes "x" and is accepted. A name such as "..x" is no climb
        // and passes.
        if (cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../"))) {
            opened.refusedPaths << QALImportResult{stored, QALQdatFileImportErrorCode::unknown};
            continue;
        }
        opened.importPaths << folder.filePath(cleaned);
    }
    return opened;
}
