/*
 * Packs a folder into a zip archive through libzip, unpacks one, and copies files and deletes
 * folders. Unpacking checks the archive as a whole, replaces the destination folder and then
 * writes the entries one by one, under limits on their number and total size. Packing lists and
 * sorts the folder, lets libzip read the files while it closes a temporary archive, reopens that
 * archive as a check and then puts it in the target's place. The background calls run the same
 * operations on a pool and hand the outcome to the context's thread.
 */
#include "utils/qal_zip_file.h"

#include "utils/qal_constant.h"
#include "utils/qal_file.h"
#include "utils/qal_run_in_pool.h"
#include "utils/qal_logger.h"
#include "utils/qal_safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

namespace {

// The chunk size for unpacking and copying, and the most that one read takes from a file being
// packed.
constexpr qint64 kBufferSize = 1048576;

// For zip_open, which reports a bare code because a failed open leaves no archive to ask.
QString zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The text belongs to the error object, so it is copied before zip_error_fini releases it.
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

QString zipErrorText(zip_t* za) { return QString::fromUtf8(zip_strerror(za)); }

// Frees an archive that was not closed; zip_close success releases it.
struct ZipDiscard {
    // Null when the open failed, or once zip_close has released the archive; the destructor then
    // does nothing.
    zip_t* za = nullptr;
    ~ZipDiscard()
    {
        if (za)
            zip_discard(za);
    }
};

// The entry's path relative to the unpack folder, or "" when the entry could
// leave it. Archives made on Windows may separate with backslashes, so both
// separators count.
QString safeEntryPath(const QString& rawName)
{
    QString name = rawName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.startsWith(QLatin1Char('/')))
        return {};
    // A drive prefix, as in "C:/x" or "C:x", is refused like a leading slash.
    if (name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].isLetter())
        return {};
    // "a//./b.txt" becomes "a/b.txt". Any ".." is refused, even in "a/../b", which would stay
    // inside; a name of nothing but "." parts comes out empty and is skipped too.
    QStringList parts;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return {};
        parts << part;
    }
    return parts.join(QLatin1Char('/'));
}

bool isInside(const QString& canonicalPath, const QString& canonicalFolder)
{
    // The added separator keeps "/work/ab" from counting as inside "/work/a".
    return canonicalPath == canonicalFolder || canonicalPath.startsWith(canonicalFolder + QLatin1Char('/'));
}

bool extractEntries(zip_t* za, zip_int64_t count, const QString& folder, const QALZipLimits& limits)
{
    // Resolved once, since the resolved parent of each entry is compared with it below.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    std::vector<char> buffer(kBufferSize);
    // Counts over all entries, so many small files reach the limit as surely as a large one.
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            QALLoggerManager::warning(QStringLiteral("读取压缩条目失败: %1").arg(zipErrorText(za)));
            return false;
        }
        const QString name = QString::fromUtf8(st.name);
        // As a result, an empty folder in the archive does not appear on disk.
        if (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\')))
            continue; // folders are created with their files
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // Archives made on Unix keep the file mode in the upper 16 bits of the attributes, hence
        // the shift. An entry whose attributes cannot be read goes on as an ordinary file.
        if (zip_file_get_external_attributes(za, zip_uint64_t(i), 0, &opsys, &attributes) == 0
            && opsys == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16)) {
            QALLoggerManager::warning(QStringLiteral("跳过链接条目: %1").arg(name));
            continue;
        }
        const QString relative = safeEntryPath(name);
        if (relative.isEmpty()) {
            QALLoggerManager::warning(QStringLiteral("跳过越界条目: %1").arg(name));
            continue;
        }
        const QString outPath = folder + QLatin1Char('/') + relative;
        const QString parent = QFileInfo(outPath).path();
        // safeEntryPath() judges the name alone and cannot see links on disk. The parent is
        // therefore resolved after it has been made, and must still lie in the unpack folder.
        if (!QDir().mkpath(parent) || !isInside(QFileInfo(parent).canonicalFilePath(), canonicalFolder)) {
            QALLoggerManager::warning(QStringLiteral("无法创建解压目录: %1").arg(parent));
            return false;
        }
        // The parent check does not cover the last part of the path, so a link there is tested for
        // on its own.
        if (QFileInfo(outPath).isSymLink()) {
            QALLoggerManager::warning(QStringLiteral("目标是链接, 不写入: %1").arg(outPath));
            return false;
        }

        zip_file_t* zf = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (!zf) {
            QALLoggerManager::warning(QStringLiteral("打开压缩条目失败 %1: %2").arg(name, zipErrorText(za)));
            return false;
        }
        QALSafeFile out(outPath);
        bool ok = out.open();
        while (ok) {
            const zip_int64_t n = zip_fread(zf, buffer.data(), zip_uint64_t(buffer.size()));
            if (n < 0) {
                QALLoggerManager::warning(QStringLiteral("读取压缩条目失败 %1: %2")
                                              .arg(name, QString::fromUtf8(zip_file_strerror(zf))));
                ok = false;
            } else if (n == 0) {
                break;
            } else if ((total += n) > limits.maxTotalBytes) {
                // The chunk is counted before it is written, so the one that crosses the limit is
                // not written. With a limit of 1500000, a second full chunk brings the total to
                // 2097152 and ends the unpack; a total equal to the limit passes.
                QALLoggerManager::warning(QStringLiteral("解压内容超过上限 %1 字节").arg(limits.maxTotalBytes));
                ok = false;
            } else if (!out.write(buffer.data(), n)) {
                ok = false;
            }
        }
        // Closed on success and failure alike, before the output is committed.
        zip_fclose(zf);
        if (ok)
            ok = out.commit();
        if (!ok) {
            // Without an error in `out`, the failure came from reading or from the limit and has
            // been logged in the loop.
            if (out.error() != 0)
                QALLoggerManager::warning(QStringLiteral("写入文件失败 %1: %2").arg(outPath, out.errorString()));
            return false;
        }
    }
    return true;
}

// True when `dir` is a folder the application created and marked (the work
// directory) or lies inside one: only there may an unpack replace a folder.
bool insideOwnedDirectory(const QString& dir)
{
    // Links are resolved first, so the walk climbs the real ancestors; a path that does not exist
    // resolves to "" and counts as not owned.
    QString path = QFileInfo(dir).canonicalFilePath();
    while (!path.isEmpty()) {
        if (isOwnedDirectory(path))
            return true;
        const QString parent = QFileInfo(path).path();
        // The root is its own parent, which ends the walk.
        if (parent == path)
            break;
        path = parent;
    }
    return false;
}

bool unZipImpl(const QStringList& args, const QALZipLimits& limits)
{
    if (args.size() != 2) {
        QALLoggerManager::warning(QStringLiteral("解压参数无效: %1").arg(args.join(QStringLiteral(", "))));
        return false;
    }
    const QString& archive = args[0];
    const QString& target = args[1];
    // An archive named ".qdat" would otherwise unpack into the target itself
    // and first delete it.
    const QString base = QFileInfo(archive).completeBaseName();
    // "scan.qdat" unpacks into "scan" and "a.b.zip" into "a.b". The bases "." and "..", as from
    // "..zip" and "...zip", would name the target itself or its parent.
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String("..")) {
        QALLoggerManager::warning(QStringLiteral("压缩包名称无效: %1").arg(archive));
        return false;
    }
    if (!DirectoryExtension::secureExistsAsync(target)) {
        QALLoggerManager::warning(QStringLiteral("解压目标目录不存在: %1").arg(target));
        return false;
    }

    int err = 0;
    // Opened read-only, so there is nothing to save and the guard's discard is the right end on
    // success as well.
    ZipDiscard guard{zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err)};
    if (!guard.za) {
        QALLoggerManager::warning(QStringLiteral("打开压缩包失败 %1: %2").arg(archive, zipErrorText(err)));
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(guard.za, 0);
    if (count < 0 || count > limits.maxEntries) {
        QALLoggerManager::warning(QStringLiteral("压缩包条目数量无效 %1: %2").arg(archive).arg(count));
        return false;
    }
    // The declared sizes are only a first look; the bytes actually written
    // are counted again while unpacking.
    qint64 declared = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        // Each size is capped at one over the limit before it is added, so a huge declared value
        // cannot overflow the sum: with a limit of 100, an entry claiming 5000000 counts as 101
        // and is refused at once. Entries that declare no size add nothing here.
        if (zip_stat_index(guard.za, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            declared += qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(limits.maxTotalBytes) + 1));
        if (declared > limits.maxTotalBytes) {
            QALLoggerManager::warning(QStringLiteral("压缩包内容超过上限 %1 字节: %2").arg(limits.maxTotalBytes).arg(archive));
            return false;
        }
    }

    const QString folder = QDir(target).filePath(base);
    const QFileInfo existing(folder);
    // exists() follows links and is false for a dangling one, so links are asked about separately.
    if ((existing.exists() || existing.isSymLink()) && !insideOwnedDirectory(target)) {
        QALLoggerManager::warning(QStringLiteral("解压目标已存在且不在工作目录中, 不替换: %1").arg(folder));
        return false;
    }
    // The checks above come first because the old folder is lost from here on, even if unpacking
    // then fails. deleteDirectory() also succeeds when there is no folder, which covers a first
    // unpack.
    if (!QALZipFile::deleteDirectory(folder) || !QDir(target).mkdir(base)) {
        QALLoggerManager::warning(QStringLiteral("无法创建解压目录: %1").arg(folder));
        return false;
    }
    if (!extractEntries(guard.za, count, folder, limits)) {
        // A partly filled folder is removed rather than left to look like a complete one.
        QALZipFile::deleteDirectory(folder);
        return false;
    }
    return true;
}

// One file to pack: read when the archive is written, through a 1 MiB
// buffer, and counted against the bound shared by all files of the archive.
struct FileSource {
    QFile file;
    // The size found while listing. The entry declares it, and the reads have to deliver exactly
    // that many bytes.
    qint64 size = 0;
    qint64 read = 0;
    time_t mtime = 0;
    // Points at the counter in zipImpl(), which has to live until zip_close returns, because the
    // files are read during that call.
    qint64* total = nullptr;
    qint64 maxTotal = 0;
    // Keeps the cause of a failed command until libzip asks for it with ZIP_SOURCE_ERROR.
    zip_error_t error;
};

// Serves libzip's requests for one file, one command per call. A negative result means failure,
// with the cause left in `error`.
zip_int64_t fileSourceCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto* s = static_cast<FileSource*>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        // A file that changed since the listing would not match its entry.
        if (!s->file.open(QIODevice::ReadOnly) || s->file.size() != s->size) {
            zip_error_set(&s->error, ZIP_ER_OPEN, 0);
            return -1;
        }
        // A source can be opened again after a close, so the position starts over with each open.
        s->read = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        // Stops at the listed size: given enough room, a file of 1500000 bytes is read as 1048576,
        // then 451424, then 0, which tells libzip that the data has ended.
        const qint64 want = std::min<qint64>({qint64(len), s->size - s->read, kBufferSize});
        if (want <= 0)
            return 0;
        // Charged before the read, so the chunk that would cross the limit is not read.
        if ((*s->total += want) > s->maxTotal) {
            zip_error_set(&s->error, ZIP_ER_READ, EFBIG);
            return -1;
        }
        const qint64 n = s->file.read(static_cast<char*>(data), want);
        // A short read means the file no longer holds its listed size; failing here keeps a
        // cut-off file out of the archive.
        if (n != want) {
            zip_error_set(&s->error, ZIP_ER_READ, 0);
            return -1;
        }
        s->read += n;
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        s->file.close();
        return 0;
    case ZIP_SOURCE_STAT: {
        // Checks that the buffer can hold the structure, and records the error if it cannot.
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &s->error);
        if (!st)
            return -1;
        zip_stat_init(st);
        st->size = zip_uint64_t(s->size);
        st->mtime = s->mtime;
        // Only the fields marked valid are taken from this answer, so both filled-in values have
        // to be flagged.
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&s->error);
        // The source owns its state and this is the last command it gets, so nothing may use `s`
        // afterwards.
        delete s;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // The -1 ends the argument list. No seek command is offered, so the file is read from
        // front to back.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

struct PackItem {
    QString name; // relative, "/"-separated, folders with a final "/"
    QString path;
    // Taken once with lstat and used for type, size, time and mode, so an entry is described from
    // a single look at the file.
    struct stat st;
};

// Lists without following links, so a link loop cannot recurse and a link
// cannot pull outside files into the archive.
bool listFolder(const QString& folder, const QString& prefix, std::vector<PackItem>& items, const QALZipLimits& limits)
{
    const QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& name : names) {
        PackItem item{prefix + name, folder + QLatin1Char('/') + name, {}};
        if (::lstat(QFile::encodeName(item.path).constData(), &item.st) != 0) {
            QALLoggerManager::warning(QStringLiteral("读取文件信息失败: %1").arg(item.path));
            return false;
        }
        if (S_ISLNK(item.st.st_mode)) {
            QALLoggerManager::info(QStringLiteral("打包时跳过链接: %1").arg(item.path));
            continue;
        }
        // Reading a pipe or a device could block or never end, so only folders and regular files
        // are packed.
        if (!S_ISDIR(item.st.st_mode) && !S_ISREG(item.st.st_mode)) {
            QALLoggerManager::warning(QStringLiteral("打包时跳过特殊文件: %1").arg(item.path));
            continue;
        }
        const bool isDir = S_ISDIR(item.st.st_mode);
        // The final "/" marks a folder entry and also makes the name a ready prefix for its
        // children: "raw/" leads to "raw/a.txt".
        if (isDir)
            item.name += QLatin1Char('/');
        items.push_back(item);
        // Checked after each item across all levels, so an oversized tree stops the listing early.
        if (qint64(items.size()) > limits.maxEntries) {
            QALLoggerManager::warning(QStringLiteral("打包条目超过上限 %1: %2").arg(limits.maxEntries).arg(folder));
            return false;
        }
        if (isDir && !listFolder(item.path, item.name, items, limits))
            return false;
    }
    return true;
}

// Registers the entries with the archive; file contents are not read until zip_close. On failure
// the caller discards the archive with whatever was added.
bool addItems(zip_t* za, const std::vector<PackItem>& items, qint64* total, const QALZipLimits& limits)
{
    for (const PackItem& item : items) {
        const QByteArray name = item.name.toUtf8();
        const bool isDir = S_ISDIR(item.st.st_mode);
        zip_int64_t index = -1;
        if (isDir) {
            index = zip_dir_add(za, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // On the heap because libzip uses it after this function has returned.
            auto* state = new FileSource;
            state->file.setFileName(item.path);
            state->size = item.st.st_size;
            state->mtime = item.st.st_mtime;
            state->total = total;
            state->maxTotal = limits.maxTotalBytes;
            zip_error_init(&state->error);
            zip_source_t* source = zip_source_function(za, fileSourceCallback, state);
            if (!source) {
                // No source took the state over, so it is released by hand. Once a source exists,
                // freeing that source does this through ZIP_SOURCE_FREE.
                zip_error_fini(&state->error);
                delete state;
            } else if ((index = zip_file_add(za, name.constData(), source, ZIP_FL_ENC_UTF_8)) < 0) {
                // zip_file_add takes the source over only when it succeeds; after a failure it
                // still has to be freed here.
                zip_source_free(source);
            } else {
                // Stored without compression, so the archive is about as large as its files
                // together.
                zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0);
            }
        }
        if (index < 0) {
            QALLoggerManager::warning(QStringLiteral("添加压缩条目失败 %1: %2").arg(item.name, zipErrorText(za)));
            return false;
        }
        // The Unix mode goes into the upper 16 bits, where extractEntries() looks for it: mode
        // 0100644 is 0x81A4 and becomes 0x81A40000. The low bit set for folders is the DOS
        // directory attribute.
        const zip_uint32_t attributes = (zip_uint32_t(item.st.st_mode) << 16) | (isDir ? 0x10u : 0u);
        if (zip_file_set_mtime(za, zip_uint64_t(index), item.st.st_mtime, 0) != 0
            || zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, attributes) != 0) {
            QALLoggerManager::warning(QStringLiteral("设置压缩条目属性失败 %1: %2").arg(item.name, zipErrorText(za)));
            return false;
        }
    }
    return true;
}

bool zipImpl(const QStringList& args, const QALZipLimits& limits, const QStringList& leaveOut)
{
    if (args.size() != 2) {
        QALLoggerManager::warning(QStringLiteral("压缩参数无效: %1").arg(args.join(QStringLiteral(", "))));
        return false;
    }
    // Drops a trailing slash, so "/data/scan/" with ".qdat" gives "/data/scan.qdat" and not a file
    // inside the folder.
    const QString folder = QDir::cleanPath(args[0]);
    const QString target = folder + args[1];
    if (!DirectoryExtension::secureExistsAsync(folder)) {
        QALLoggerManager::warning(QStringLiteral("压缩目录不存在: %1").arg(folder));
        return false;
    }
    std::vector<PackItem> items;
    if (!listFolder(folder, QString(), items, limits))
        return false;
    // Whole relative names are compared: "raw/" leaves out that folder's own entry but not
    // "raw/a.txt".
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const PackItem& item) { return leaveOut.contains(item.name); }),
                items.end());
    // Comes after the removal, so a folder whose whole content was left out fails as well.
    if (items.empty()) {
        QALLoggerManager::warning(QStringLiteral("压缩目录为空: %1").arg(folder));
        return false;
    }
    // Folders are listed in no set order; sorting makes the entry order repeatable and puts "raw/"
    // before "raw/a.txt".
    std::sort(items.begin(), items.end(), [](const PackItem& a, const PackItem& b) { return a.name < b.name; });

    // Written beside the target and renamed over it only when complete, so
    // that a failure never leaves a half-written measurement behind.
    const QFileInfo targetInfo(target);
    // For "/data/scan.qdat" this is "/data/.scan.qdat." and six characters chosen by Qt, a name
    // that no other file has.
    QTemporaryFile reserve(targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName()
                           + QStringLiteral(".XXXXXX"));
    // Qt would otherwise delete the file when `reserve` goes out of scope; `tempGuard` takes over
    // that duty.
    reserve.setAutoRemove(false);
    if (!reserve.open()) {
        QALLoggerManager::warning(QStringLiteral("无法创建临时文件 %1: %2").arg(target, reserve.errorString()));
        return false;
    }
    const QString tempPath = reserve.fileName();
    reserve.close();
    // Declared before the archive guards, so it is destroyed after them: an open archive is
    // discarded before its file is removed.
    struct RemoveOnFailure {
        QString path;
        bool keep = false;
        ~RemoveOnFailure()
        {
            if (!keep)
                QFile::remove(path);
        }
    } tempGuard{tempPath};

    int err = 0;
    // The reserved file already exists; ZIP_TRUNCATE starts a new archive in it whatever it holds.
    ZipDiscard guard{zip_open(QFile::encodeName(tempPath).constData(), ZIP_TRUNCATE, &err)};
    if (!guard.za) {
        QALLoggerManager::warning(QStringLiteral("创建压缩包失败 %1: %2").arg(target, zipErrorText(err)));
        return false;
    }
    qint64 total = 0;
    if (!addItems(guard.za, items, &total, limits))
        return false;
    // The files are read here, through fileSourceCallback(), so a changed file or an exceeded size
    // limit shows up as a failed close. The archive then stays allocated for the guard to discard.
    if (zip_close(guard.za) != 0) {
        QALLoggerManager::warning(QStringLiteral("写入压缩包失败 %1: %2").arg(target, zipErrorText(guard.za)));
        return false;
    }
    // A successful close has freed the archive; clearing the pointer keeps the guard from freeing
    // it twice.
    guard.za = nullptr;

    // Reads the finished file back before it may replace an older archive: it must open
    // consistently and hold one entry per listed item.
    ZipDiscard check{zip_open(QFile::encodeName(tempPath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err)};
    if (!check.za || zip_get_num_entries(check.za, 0) != zip_int64_t(items.size())) {
        QALLoggerManager::warning(QStringLiteral("压缩包校验失败: %1").arg(target));
        return false;
    }
    // On disk before it takes the measurement's name; through a link, the
    // file the link names is replaced. A new archive is readable by all, as
    // the files the program writes (the temporary file is its owner's only).
    if (!targetInfo.exists())
        QFile::setPermissions(tempPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QString why;
    if (!QALSafeFile::replace(tempPath, target, &why)) {
        QALLoggerManager::warning(QStringLiteral("替换压缩包失败: %1").arg(why));
        return false;
    }
    // The temporary file has taken the target's place, so there is nothing left to remove.
    tempGuard.keep = true;
    return true;
}

// Runs `fn` and turns an exception into a logged false, so callers have a single kind of failure
// to handle.
template <typename Fn>
bool guarded(const char* what, Fn&& fn)
{
    try {
        return fn();
    } catch (const std::exception& e) {
        QALLoggerManager::error(QStringLiteral("%1 异常: %2").arg(QLatin1String(what), QString::fromUtf8(e.what())));
    } catch (...) {
        QALLoggerManager::error(QStringLiteral("%1 异常").arg(QLatin1String(what)));
    }
    return false;
}

// `work` on the global pool, its outcome to `done` on `context`'s thread.
template <class Work>
void inBackground(Work work, QObject* context, std::function<void(bool)> done)
{
    qalRunInPool(std::move(work), context, [done = std::move(done)](bool ok) {
        if (done)
            done(ok);
    });
}

} // namespace

bool QALZipFile::unZipFile(const QStringList& archiveAndTarget, const QALZipLimits& limits)
{
    return guarded("unZipFile", [&] { return unZipImpl(archiveAndTarget, limits); });
}

bool QALZipFile::zipFile(const QStringList& folderAndExtension, const QALZipLimits& limits,
                         const QStringList& leaveOut)
{
    return guarded("zipFile", [&] { return zipImpl(folderAndExtension, limits, leaveOut); });
}

bool QALZipFile::copyFile(const QString& source, const QString& destination) const
{
    return guarded("copyFile", [&] {
        QFile in(source);
        // Opening alone is not enough of a test; isFile() also turns down folders and devices.
        if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly)) {
            QALLoggerManager::warning(QStringLiteral("复制源文件无法读取: %1").arg(source));
            return false;
        }
        QALSafeFile out(destination);
        if (!out.open()) {
            QALLoggerManager::warning(QStringLiteral("无法写入 %1: %2").arg(destination, out.errorString()));
            return false;
        }
        std::vector<char> buffer(kBufferSize);
        for (;;) {
            const qint64 n = in.read(buffer.data(), qint64(buffer.size()));
            // Zero is the end of the file; a read error gives -1 and is caught by the next test.
            if (n == 0)
                break;
            if (n < 0 || !out.write(buffer.data(), n)) {
                QALLoggerManager::warning(QStringLiteral("复制文件失败 %1 -> %2: %3").arg(source, destination, out.errorString()));
                // Gives up the partial copy instead of committing it.
                out.cancel();
                return false;
            }
        }
        if (!out.commit()) {
            QALLoggerManager::warning(QStringLiteral("复制文件失败 %1: %2").arg(destination, out.errorString()));
            return false;
        }
        return true;
    });
}

bool QALZipFile::deleteDirectory(const QString& directory)
{
    return guarded("deleteDirectory", [&] {
        const QFileInfo info(directory);
        // Asked first, since a link to a folder would otherwise be taken for the folder itself.
        if (info.isSymLink())
            return QFile::remove(directory); // the link only, never what it points at
        if (!DirectoryExtension::secureExistsAsync(directory)) {
            // A path that is already gone counts as deleted; a plain file is refused.
            if (!info.exists())
                return true;
            QALLoggerManager::warning(QStringLiteral("不是目录, 不删除: %1").arg(directory));
            return false;
        }
        if (!QDir(directory).removeRecursively()) {
            QALLoggerManager::warning(QStringLiteral("删除目录失败: %1").arg(directory));
            return false;
        }
        return true;
    });
}

void QALZipFile::unZipFileInBackground(const QStringList& archiveAndTarget, QObject* context,
                                       std::function<void(bool)> done)
{
    // The job holds its own copy of the arguments, as the caller's may be gone before it runs. The
    // default limits apply.
    inBackground([archiveAndTarget] { return unZipFile(archiveAndTarget); }, context, std::move(done));
}

void QALZipFile::zipFileInBackground(const QStringList& folderAndExtension, QObject* context,
                                     std::function<void(bool)> done, const QStringList& leaveOut)
{
    // The empty braces stand for default limits, so a caller with other limits has to use
    // zipFile().
    inBackground([folderAndExtension, leaveOut] { return zipFile(folderAndExtension, {}, leaveOut); }, context,
                 std::move(done));
}

void QALZipFile::copyFileInBackground(const QString& source, const QString& destination, QObject* context,
                                      std::function<void(bool)> done) const
{
    // The job makes its own QALZipFile instead of capturing `this`, so the calling object may be
    // destroyed before the copy runs.
    inBackground([source, destination] { return QALZipFile().copyFile(source, destination); }, context,
                 std::move(done));
}
